// The far end of a serial line for the Windows serial unit's tests under
// Wine, which cannot make a pseudo-terminal themselves: a Linux program that
// makes a new pseudo-terminal for every TCP connection it takes, points a
// link (a Wine prefix's dosdevices/comN) at it, and plays the far end as the
// test asks over that connection:
//   'S' n b1..bn   send n bytes down the line
//   'H'            hold: stop reading the line (its buffers fill up)
//   'G'            go on reading it
//   'C'            close the line, as an unplugged adapter does
// Every byte read from the line goes back over the connection. A new line
// starts with XON/XOFF set both ways, as another program may leave a port.
// Usage: serial_far_end LINK ADDRESS; prints "port N" once it listens.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Line {
  int master = -1;
  int slave = -1;  // kept open, so that the line keeps its settings between the test's opens
  void close() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
  }
};

bool openLine(Line& line, const std::string& link) {
  line.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.master < 0 || ::grantpt(line.master) != 0 || ::unlockpt(line.master) != 0) return false;
  const char* name = ::ptsname(line.master);
  if (!name) return false;
  line.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.slave < 0) return false;
  termios settings{};
  ::tcgetattr(line.slave, &settings);
  ::cfmakeraw(&settings);
  settings.c_iflag |= IXON | IXOFF;
  ::tcsetattr(line.slave, TCSANOW, &settings);
  const std::string staged = link + ".new";
  ::unlink(staged.c_str());
  return ::symlink(name, staged.c_str()) == 0 && ::rename(staged.c_str(), link.c_str()) == 0;
}

bool sendAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Plays one test's line until the test hangs up.
void serve(int connection, const std::string& link) {
  Line line;
  if (!openLine(line, link)) {
    std::perror("serial_far_end: pseudo-terminal");
    line.close();
    return;
  }
  const char ready[] = "ready\n";
  sendAll(connection, reinterpret_cast<const uint8_t*>(ready), sizeof ready - 1);
  std::vector<uint8_t> commands;
  bool holding = false;
  for (;;) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {holding ? -1 : line.master, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) break;
    uint8_t chunk[4096];
    if (watched[1].revents & POLLIN) {
      const ssize_t n = ::read(line.master, chunk, sizeof chunk);
      if (n > 0 && !sendAll(connection, chunk, static_cast<size_t>(n))) break;
    }
    if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = ::read(connection, chunk, sizeof chunk);
    if (n <= 0) break;
    commands.insert(commands.end(), chunk, chunk + n);
    for (;;) {
      if (commands.empty()) break;
      const uint8_t command = commands[0];
      size_t used = 1;
      if (command == 'S') {
        if (commands.size() < 2 || commands.size() < 2u + commands[1]) break;
        used = 2u + commands[1];
        sendAll(line.master, commands.data() + 2, commands[1]);
      } else if (command == 'H') {
        holding = true;
      } else if (command == 'G') {
        holding = false;
      } else if (command == 'C') {
        line.close();
        holding = true;
      }
      commands.erase(commands.begin(), commands.begin() + static_cast<long>(used));
    }
  }
  line.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: serial_far_end LINK ADDRESS\n");
    return 2;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, argv[2], &address.sin_addr) != 1 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
    std::perror("serial_far_end: listen");
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("port %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    serve(connection, argv[1]);
    ::close(connection);
  }
}
