// Telnet on a caller line, through libtelnet: it tracks the option states (answering the
// caller's requests by the table below), strips commands and doubles 0xFF. What remains
// here is the door's choice of options and the carriage-return rules of received text.
#include "platform/telnet.h"

#include <libtelnet.h>

namespace plat::telnet {

struct TelnetFree {
    void operator()(telnet_t* tn) const { telnet_free(tn); }
};

struct Session {
    std::unique_ptr<telnet_t, TelnetFree> tn;
    std::string* wire = nullptr;
    std::string* data = nullptr;
    bool callerBinary = false;  // the caller agreed to WILL BINARY
    bool afterCr = false;       // the last data byte received was CR
    int frame = 0;              // where the received stream stands (Frame), across reads
    TypeAnswer type = TypeAnswer::NotAsked;
    std::string typeName;      // the caller's terminal type, as it named it
    std::string sub;           // the sub-negotiation being received
    std::uint8_t command = 0;  // the negotiation command being received
    // What the received byte just ended: a sub-negotiation, or the caller's refusal of the
    // terminal type. It takes effect once libtelnet has seen everything before it, so
    // that the door's answers keep the order of the caller's bytes however reads split
    // them.
    enum class Ended { Nothing, Sub, TypeRefused } ended = Ended::Nothing;
};

namespace {

// What the door accepts when the caller asks: binary both ways, the door echoes (so the
// caller's terminal does not), no go-ahead in either direction. Anything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Received text as the door wants it: Enter arrives as CR NUL or CR LF from most
// terminals and must be one key (13). A NUL after CR is always padding; an LF after CR is
// part of the end of line unless the caller sends binary, where every byte is its own.
void AddData(Session& s, const char* buf, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::uint8_t>(buf[i]);
        const bool follower = s.afterCr && (c == 0 || (c == '\n' && !s.callerBinary));
        s.afterCr = (c == '\r');
        if (!follower) s.data->push_back(static_cast<char>(c));
    }
}

void OnEvent(telnet_t* tn, telnet_event_t* ev, void* user) {
    Session& s = *static_cast<Session*>(user);
    switch (ev->type) {
        case TELNET_EV_DATA:
            AddData(s, ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_SEND:
            s.wire->append(ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_WILL:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) s.callerBinary = true;
            if (ev->neg.telopt == TELNET_TELOPT_TTYPE && s.type != TypeAnswer::Named) {
                s.type = TypeAnswer::Asked;
                telnet_ttype_send(tn);
            }
            break;
        case TELNET_EV_WONT:
            if (ev->neg.telopt == TELNET_TELOPT_BINARY) s.callerBinary = false;
            break;
        default:
            // Other commands (go-ahead, sub-negotiations, protocol errors of a confused
            // client) carry nothing for the door and are dropped.
            break;
    }
}

// Sub-negotiations are taken out of the received stream before libtelnet sees it. The
// door reads one, the caller's terminal type, itself; libtelnet acts on some that it was never
// asked for: after the caller's COMPRESS2 (MCCP) it inflates everything that follows, so a few
// kilobytes from the caller could become gigabytes of input, and a badly ended one makes it read
// the following bytes as commands. What is left for libtelnet is data, escaped 0xFF,
// option negotiation and one-byte commands. An IAC is held back until the byte after it
// shows whether a sub-negotiation begins.
enum Frame { kData, kIac, kNegotiation, kSub, kSubIac };
constexpr char kIacByte = '\xff';
constexpr std::uint8_t kSbByte = 250;
constexpr std::uint8_t kSeByte = 240;
constexpr std::size_t kSubCap = 64;   // of a sub-negotiation, what is kept
constexpr std::size_t kTypeCap = 40;  // the longest terminal type kept

// A terminal type as the door keeps it: printable name characters only, so a caller's
// answer can never carry control bytes into a log or onto the console.
std::string CleanType(std::string_view raw) {
    std::string name;
    for (char c : raw) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '+' ||
                        c == '/';
        if (ok && name.size() < kTypeCap) name += c;
    }
    return name;
}

// A whole sub-negotiation: the terminal type's IS answer is the only one read.
void SubNegotiation(Session& s) {
    constexpr char kIs = 0;
    if (s.sub.size() >= 2 && static_cast<std::uint8_t>(s.sub[0]) == TELNET_TELOPT_TTYPE &&
        s.sub[1] == kIs && s.type != TypeAnswer::Named) {
        s.typeName = CleanType(std::string_view(s.sub).substr(2));
        s.type = TypeAnswer::Named;
    }
    s.sub.clear();
}

// Follows one received byte; appends to `out` what libtelnet is to see.
int Filter(Session& s, int frame, char ch, std::string& out) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (frame) {
        case kData:
            if (ch == kIacByte) return kIac;
            out += ch;
            return kData;
        case kIac:
            if (c == kSbByte) return kSub;
            out += kIacByte;
            out += ch;
            s.command = c;
            return c >= TELNET_WILL && c <= TELNET_DONT ? kNegotiation : kData;
        case kNegotiation:
            // libtelnet reports no refusal of an option the door asked for, so the
            // terminal type's is seen here.
            if (s.command == TELNET_WONT && c == TELNET_TELOPT_TTYPE)
                s.ended = Session::Ended::TypeRefused;
            out += ch;
            return kData;
        case kSub:
            if (ch == kIacByte) return kSubIac;
            if (s.sub.size() < kSubCap) s.sub += ch;
            return kSub;
        default:  // kSubIac
            if (c == kSeByte) {
                s.ended = Session::Ended::Sub;
                return kData;
            }
            if (ch == kIacByte) {
                if (s.sub.size() < kSubCap) s.sub += ch;
                return kSub;
            }
            // A sub-negotiation ended without SE: the byte is a command after IAC.
            s.sub.clear();
            return Filter(s, kIac, ch, out);
    }
}

}  // namespace

void SessionDeleter::operator()(Session* session) const {
    std::default_delete<Session>()(session);
}

SessionPtr Start(std::string* wire, std::string* data) {
    SessionPtr s(std::make_unique<Session>().release());
    s->wire = wire;
    s->data = data;
    // The session does not move once made, so libtelnet may keep its address for the events.
    s->tn.reset(telnet_init(kOptions, OnEvent, 0, s.get()));
    if (!s->tn) return nullptr;
    telnet_t* tn = s->tn.get();
    telnet_negotiate(tn, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(tn, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(tn, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(tn, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(tn, TELNET_DO, TELNET_TELOPT_SGA);
    return s;
}

void Receive(Session* session, const std::uint8_t* bytes, std::size_t n) {
    std::string in;
    in.reserve(n + 1);
    Session& s = *session;
    for (std::size_t i = 0; i < n; ++i) {
        s.frame = Filter(s, s.frame, static_cast<char>(bytes[i]), in);
        if (s.ended == Session::Ended::Nothing) continue;
        if (!in.empty()) telnet_recv(s.tn.get(), in.data(), in.size());
        in.clear();
        if (s.ended == Session::Ended::Sub) {
            SubNegotiation(s);
        } else if (s.type == TypeAnswer::Asked) {
            s.type = TypeAnswer::Refused;
        }
        s.ended = Session::Ended::Nothing;
    }
    if (!in.empty()) telnet_recv(s.tn.get(), in.data(), in.size());
}

void Send(Session* session, const std::uint8_t* bytes, std::size_t n) {
    if (n > 0) telnet_send(session->tn.get(), reinterpret_cast<const char*>(bytes), n);
}

bool CallerSendsBinary(const Session* session) {
    return session->callerBinary;
}

void AskTerminalType(Session* session) {
    if (session->type != TypeAnswer::NotAsked) return;
    session->type = TypeAnswer::Asked;
    telnet_negotiate(session->tn.get(), TELNET_DO, TELNET_TELOPT_TTYPE);
}

TypeAnswer TerminalTypeAnswer(const Session* session) {
    return session->type;
}

const std::string& TerminalType(const Session* session) {
    return session->typeName;
}

}  // namespace plat::telnet
