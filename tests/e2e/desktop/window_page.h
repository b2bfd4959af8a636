// The web client in the program's window as a test drives it: page helpers evaluated through the
// control socket, the program's native dialogs found and answered with xdotool, and real key
// presses and clicks on the window.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "json/value.h"
#include "session.h"

namespace vantle::e2e {

std::string Json(const json::Value& v);
// s as a JavaScript string literal.
std::string Js(const std::string& s);

class WindowPage {
 public:
  WindowPage(Session& session, pid_t app) : session_(session), app_(app) {}

  // Waits until the page has rendered Home or a project and defines the page helpers; finds the
  // main window. False when either does not happen.
  bool Ready(std::chrono::milliseconds limit = std::chrono::seconds(60));
  const std::string& main() const { return main_; }

  // Evaluates body (the body of an async function) and gives its result; an error fails the
  // calling test.
  json::Value Eval(const std::string& body);
  bool Until(const std::string& body, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Clicks the button (or menu item) with this text or label inside the scope (a selector).
  void Click(const std::string& text, const std::string& scope = "");
  bool Shows(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));

  // A project made through the daemon: {id, path, name}.
  json::Value Create(const std::string& name);
  // Runs edit operations (a JSON list) on the document: the ids the operations made.
  std::vector<std::string> Edit(const std::string& id, const std::string& ops_json);
  // The document's JSON text as the daemon holds it.
  std::string Content(const std::string& id);
  // Opens the project and waits for its canvas to show the frame named by frame_id.
  bool OpenProject(const std::string& id, const std::string& frame_id);
  // The middle of the frame's box in window coordinates.
  std::pair<int, int> FrameCentre(const std::string& frame_id);
  void OpenSettings(const std::string& page);

  // The program's visible windows other than the main one: its dialogs.
  std::set<std::string> Dialogs();
  // Waits for a dialog not among known; "" when none came.
  std::string NewDialog(const std::set<std::string>& known = {},
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool DialogGone(const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(20));

  void Focus(const std::string& window);
  // A key chord (xdotool's names) pressed on the window.
  void Key(const std::string& window, const std::string& key);
  // A real left click at window coordinates.
  void ClickAt(int x, int y);
  // Types a path into a file dialog's location field (open dialogs show it on "/") and presses
  // Return.
  void TypePath(const std::string& window, const std::string& path);

 private:
  Session& session_;
  pid_t app_;
  std::string main_;
};

// Polls until the file holds want.
bool FileHolds(const std::string& path, const std::string& want,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vantle::e2e
