#include "tools/pack/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/pack/packager_file.h"

namespace {

// The controlling terminal, whatever stdin and stdout were redirected to.
PackagerFile OpenTty() {
    return PackagerFile(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
}

void Say(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) < 0) {
        // the prompt is a courtesy; the read still works
    }
}

} // namespace

bool HasTerminal() {
    return OpenTty().valid();
}

std::optional<std::string> AskPassphrase(const std::string& prompt) {
    const PackagerFile tty = OpenTty();
    termios saved = {};
    if (!tty.valid() || tcgetattr(tty.get(), &saved) != 0) {
        return std::nullopt;
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ICANON;
    Say(tty.get(), prompt);
    if (tcsetattr(tty.get(), TCSAFLUSH, &silent) != 0) {
        return std::nullopt;
    }
    std::string line;
    char c = 0;
    bool ended = false;
    while (!ended) {
        const ssize_t got = read(tty.get(), &c, 1);
        ended = got <= 0 || c == '\n';
        if (!ended) {
            line.push_back(c);
        }
    }
    tcsetattr(tty.get(), TCSAFLUSH, &saved);
    Say(tty.get(), "\n"); // the Enter that was not echoed
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}
