#include "pc/host/inherited_fds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace pc {

namespace {

// Never freed: a line may still ask while the program ends.
std::vector<int>* noted = nullptr;

// The open descriptors as the kernel lists them; false when /proc cannot be read.
bool ListFromProc(std::vector<int>& fds) {
  DIR* d = opendir("/proc/self/fd");  // close-on-exec, and not listed itself
  if (d == nullptr) return false;
  const int own = dirfd(d);
  while (const dirent* e = readdir(d)) {
    int fd = -1;
    const char* end = e->d_name + std::strlen(e->d_name);
    const auto [last, ec] = std::from_chars(e->d_name, end, fd);
    if (ec == std::errc() && last == end && fd >= 0 && fd != own) fds.push_back(fd);
  }
  closedir(d);
  return true;
}

// Without /proc: every number up to the process's limit (bounded), asked one by one.
void ListByAsking(std::vector<int>& fds) {
  rlimit limit{};
  rlim_t most = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    most = limit.rlim_cur;
  most = std::min<rlim_t>(most, 65536);
  for (int fd = 0; static_cast<rlim_t>(fd) < most; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) fds.push_back(fd);
}

}  // namespace

void NoteInheritedDescriptors() {
  std::vector<int> fds;
  if (!ListFromProc(fds)) ListByAsking(fds);
  std::sort(fds.begin(), fds.end());
  if (noted == nullptr) noted = new std::vector<int>;
  *noted = std::move(fds);
}

void FillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one: the ones below it are open by now.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool Inherited(int fd) {
  if (fd < 0) return false;
  if (noted == nullptr) return true;
  return std::binary_search(noted->begin(), noted->end(), fd);
}

void ForgetInheritedDescriptorsForTest() {
  delete noted;
  noted = nullptr;
}

}  // namespace pc
