// The telnet decoder and encoder on any bytes. What the caller's side decodes must not
// depend on how the connection splits its bytes into reads (the first input byte gives
// the size of the pieces); and anything the door sends, read back by a telnet peer,
// arrives as sent, but for the carriage-return rules of a line that is not binary. A
// sub-negotiation the door never asked for must not change what follows it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "platform/telnet.h"

namespace {

using namespace plat::telnet;
using vantor_fuzz::Check;

std::string Decode(const std::uint8_t* bytes, std::size_t n, std::size_t piece, std::string& wire) {
    std::string data;
    const SessionPtr s = Start(&wire, &data);
    for (std::size_t at = 0; at < n; at += piece) {
        Receive(s.get(), bytes + at, std::min(piece, n - at));
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;

    std::string wireWhole, wirePieces;
    const std::string whole = Decode(bytes, n, n + 1, wireWhole);
    const std::string pieces = Decode(bytes, n, piece, wirePieces);
    Check(whole == pieces, "decoded data does not depend on how reads split the bytes");
    Check(wireWhole == wirePieces, "answers do not depend on how reads split the bytes");
    Check(whole.size() <= n, "decoding never adds data");

    // A sub-negotiation of an option the door never agreed to changes nothing, not even
    // one that asks the door to inflate what follows (MCCP).
    for (std::uint8_t option : {std::uint8_t{86}, std::uint8_t{24}, std::uint8_t{200}}) {
        std::string framed = {'\xff', '\xfa', static_cast<char>(option), 'x', '\xff', '\xf0'};
        framed.append(reinterpret_cast<const char*>(bytes), n);
        std::string wireFramed;
        const std::string after = Decode(reinterpret_cast<const std::uint8_t*>(framed.data()),
                                         framed.size(), piece, wireFramed);
        Check(after == whole, "an unasked sub-negotiation hides nothing after it");
    }

    // The door's own output, read back by a second session that never agreed to binary.
    std::string wireOut, unused;
    const SessionPtr door = Start(&wireOut, &unused);
    wireOut.clear();  // the opening negotiation is not data
    Send(door.get(), bytes, n);
    std::string peerWire;
    const std::string back = Decode(reinterpret_cast<const std::uint8_t*>(wireOut.data()),
                                    wireOut.size(), wireOut.size() + 1, peerWire);
    std::string expected;
    bool afterCr = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool follower = afterCr && (bytes[i] == 0 || bytes[i] == '\n');
        afterCr = bytes[i] == '\r';
        if (!follower) expected.push_back(static_cast<char>(bytes[i]));
    }
    Check(back == expected, "what the door sends arrives as sent");
    return 0;
}
