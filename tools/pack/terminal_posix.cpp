#include "tools/pack/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Tty {
  public:
    Tty() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Tty() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

void Say(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) < 0) {
        // the prompt is a courtesy; the read still works
    }
}

} // namespace

bool HasTerminal() {
    return Tty().fd() >= 0;
}

std::optional<std::string> AskPassphrase(const std::string& prompt) {
    const Tty tty;
    termios saved = {};
    if (tty.fd() < 0 || tcgetattr(tty.fd(), &saved) != 0) {
        return std::nullopt;
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ICANON;
    Say(tty.fd(), prompt);
    if (tcsetattr(tty.fd(), TCSAFLUSH, &silent) != 0) {
        return std::nullopt;
    }
    std::string line;
    char c = 0;
    bool ended = false;
    while (!ended) {
        const ssize_t got = read(tty.fd(), &c, 1);
        ended = got <= 0 || c == '\n';
        if (!ended) {
            line.push_back(c);
        }
    }
    tcsetattr(tty.fd(), TCSAFLUSH, &saved);
    Say(tty.fd(), "\n"); // the Enter that was not echoed
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}
