// Telnet on a caller line, through libtelnet: it tracks the option states (answering the
// caller's requests by the table below), strips commands and doubles 0xFF. What remains
// here is the door's choice of options and the carriage-return rules of received text.
#include "platform/telnet.h"

#include <libtelnet.h>

namespace plat::telnet {

struct Session {
    telnet_t* tn = nullptr;
    std::string* wire = nullptr;
    std::string* data = nullptr;
    bool callerBinary = false;  // the caller agreed to WILL BINARY
    bool afterCr = false;       // the last data byte received was CR
    int frame = 0;              // where the received stream stands (Frame), kept across reads
};

namespace {

// What the door accepts when the caller asks: binary both ways, the door echoes (so the
// caller's terminal does not), no go-ahead in either direction. Anything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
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

void OnEvent(telnet_t*, telnet_event_t* ev, void* user) {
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

// libtelnet inflates everything that follows a sub-negotiation of COMPRESS2 (MCCP), even
// though the door never agreed to it, so a few kilobytes from the caller could become
// gigabytes of input. The received stream's framing is followed here (as libtelnet reads
// it) and the option byte of such a sub-negotiation is changed to one the door ignores
// before libtelnet sees it.
enum Frame { kData, kIac, kNegotiation, kSbOption, kSbData, kSbIac };
constexpr std::uint8_t kIacByte = 255;
constexpr std::uint8_t kSbByte = 250;
constexpr std::uint8_t kSeByte = 240;
constexpr std::uint8_t kIgnoredOption = TELNET_TELOPT_BINARY;  // has no sub-negotiation

int NextFrame(int frame, std::uint8_t& c) {
    switch (frame) {
        case kData:
            return c == kIacByte ? kIac : kData;
        case kIac:
            if (c == kSbByte) return kSbOption;
            if (c >= TELNET_WILL && c <= TELNET_DONT) return kNegotiation;
            return kData;  // an escaped 0xFF or a one-byte command
        case kNegotiation:
            return kData;
        case kSbOption:
            if (c == TELNET_TELOPT_COMPRESS2) c = kIgnoredOption;
            return kSbData;
        case kSbData:
            return c == kIacByte ? kSbIac : kSbData;
        default:  // kSbIac
            if (c == kIacByte) return kSbData;
            if (c == kSeByte) return kData;
            // A malformed end: libtelnet reads the byte as a command after IAC.
            return NextFrame(kIac, c);
    }
}

}  // namespace

Session* Start(std::string* wire, std::string* data) {
    Session* s = new Session;
    s->wire = wire;
    s->data = data;
    s->tn = telnet_init(kOptions, OnEvent, 0, s);
    if (!s->tn) {
        delete s;
        return nullptr;
    }
    telnet_negotiate(s->tn, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(s->tn, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(s->tn, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(s->tn, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(s->tn, TELNET_DO, TELNET_TELOPT_SGA);
    return s;
}

void Stop(Session* session) {
    if (!session) return;
    telnet_free(session->tn);
    delete session;
}

void Receive(Session* session, const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return;
    std::string in(reinterpret_cast<const char*>(bytes), n);
    for (char& ch : in) {
        auto c = static_cast<std::uint8_t>(ch);
        session->frame = NextFrame(session->frame, c);
        ch = static_cast<char>(c);
    }
    telnet_recv(session->tn, in.data(), in.size());
}

void Send(Session* session, const std::uint8_t* bytes, std::size_t n) {
    if (n > 0) telnet_send(session->tn, reinterpret_cast<const char*>(bytes), n);
}

bool CallerSendsBinary(const Session* session) {
    return session->callerBinary;
}

}  // namespace plat::telnet
