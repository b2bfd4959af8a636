/*
 * Starts the program anew from a path read early, after giving up its name on the session bus. The
 * path is resolved first and the name released just before the start; a failed start comes back as
 * an error, while a failed release goes unreported.
 */
#include "desktop/app/restart.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace vantle::desktop::app {

base::Result<std::string> ResolveOwnExecutable() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return base::Fail(std::strerror(errno));
  // readlink cuts a long path without an error, so a full buffer counts as too long: 4095 bytes is
  // the most accepted.
  if (static_cast<size_t>(n) >= buf.size()) return base::Fail("path too long");
  buf.resize(n);
  return buf;
}

void ReleaseBusName(GApplication* app) {
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  const char* id = g_application_get_application_id(app);
  if (bus == nullptr || id == nullptr) return;
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", id), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  if (reply != nullptr) g_variant_unref(reply);
  if (err != nullptr) g_error_free(err);
}

base::Status StartAgain(const std::string& exe, const std::vector<std::string>& args) {
  // The pointers borrow from exe and args, and the list must end in a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The new instance is no child of ours in any way that matters: its own process group, so a
  // signal to this process's group does not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  // Group 0 means a new group numbered with the child's own process id.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  // The mask is empty because the child would otherwise inherit the signals blocked in this
  // thread.
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not read here.
  if (rc != 0) return base::Fail(fmt::format("start {}: {}", exe, std::strerror(rc)));
  return {};
}

}  // namespace vantle::desktop::app
