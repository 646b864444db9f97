/*
 * Closes the held descriptor on destruction or reassignment; -1 marks an empty holder, and
 * release() hands over ownership unclosed.
 */
#include "unique_fd.h"

#include <unistd.h>

namespace corvina::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace corvina::platform
