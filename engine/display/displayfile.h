// Display files: finding the variant that suits the caller's graphics mode and streaming
// it through the display pipeline; and texts shown through the same pipeline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// The file to show for a base name (".ANS", ".AVT", ".ASC" or the name as given, in the
// current, language text, system text and program directories), or empty when none.
std::string FindDisplayFile(std::string_view baseName);

// Shows a display file on both screens. `stop` non-zero makes the display stop at the
// next chunk when a key is waiting (the key is left waiting). A missing file shows nothing.
void ShowDisplayFile(std::string_view baseName, std::uint8_t stop);

// What showing a display file does, found by showing it on the local screen alone (the
// screen is cleared first, and holds the result afterwards): nothing reaches a caller,
// nothing waits, no command of a run code is run and no hang-up code acts.
struct DisplayTrial {
    std::string path;   // the file that was shown; empty when none was found
    int keyWaits = 0;   // the waits for Enter it would make, those of files it shows included
    bool utf8 = false;  // the file reads as UTF-8 rather than code page 437
};
DisplayTrial TryDisplayFile(std::string_view baseName);

// True when a text holds at least one UTF-8 sequence of more than one byte and every byte
// above 127 belongs to such a sequence (or it opens with the UTF-8 byte order mark): code
// page 437 art almost never reads so.
bool LooksLikeUtf8(std::string_view bytes);

// Shows one piece of text through the pipeline: the AVATAR and ANSI emulations and the
// control codes; everything else is written locally and sent to the caller unchanged.
void DisplayChunk(const std::string& text, std::uint8_t& stop);
// Shows the text on both sides, interpreting AVATAR and ANSI sequences and RemoteAccess
// control codes.
void OutputText(std::string_view text);

}  // namespace vantor
