// The control socket of vantle-e2e, the test-only build of the program: per connection one line
// {"eval": "<async function body>"} in, one line {"result": value} or {"error": text} out, the
// body run in the main frame of the window. Never part of the installed program.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/error.h"

namespace vantle::desktop::app {

class Window;

class E2eControl {
 public:
  // Listens on the socket at path (mode 0600). window must outlive the control.
  static base::Result<std::unique_ptr<E2eControl>> Start(const std::string& path, Window* window);
  // Stops listening and joins the thread.
  ~E2eControl();

 private:
  E2eControl(int fd, std::string path, Window* window);
  void serve(std::stop_token stop);
  void handle(int conn, std::stop_token stop);

  int fd_;
  std::string path_;
  Window* window_;
  std::jthread thread_;
};

}  // namespace vantle::desktop::app
