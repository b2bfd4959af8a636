#include "desktop/dialogs/file_commands.h"

#include <sys/stat.h>

#include <exception>
#include <expected>
#include <utility>

#include <fmt/format.h>

#include "desktop/dialogs/file_location.h"
#include "desktop/dialogs/raw_body.h"
#include "desktop/dialogs/replace_file.h"
#include "desktop/project_files/file_names.h"
#include "desktop/project_files/save_target.h"
#include "desktop/project_files/write_new_file.h"
#include "json/value.h"

namespace vantle::desktop::dialogs {
namespace {

using project_files::SaveKind;

constexpr std::string_view kPickDocument = "pick_document";
constexpr std::string_view kPickSkill = "pick_skill";
constexpr std::string_view kPickExportFolder = "pick_export_folder";
constexpr std::string_view kSaveTextFile = "save_text_file";
constexpr std::string_view kSaveBinaryFile = "save_binary_file";
constexpr std::string_view kSaveIntoExportFolder = "save_into_export_folder";

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

// Runs a command's job; anything it throws (memory for a large body, say) is the job's failure.
template <class Fn>
commands::Outcome guarded(std::string_view command, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return fail(JobFailure(command, e.what()));
  }
}

// Shows one dialog: the user's answer, or the command's job failure.
std::expected<DialogAnswer, std::string> ask(Dialogs& dialogs, std::string_view command,
                                             const DialogRequest& request, std::stop_token stop) {
  auto answer = dialogs.Show(request, std::move(stop));
  if (!answer) return fail(JobFailure(command, answer.error().Text()));
  return std::move(*answer);
}

// The raw-body commands' common start, in the order of its failures: no raw body, too large,
// no kind. With the kind unknown, or nowhere to write, the body is only counted, never copied.
// A body kept in a file is left there for a command that writes from it (file), else read.
struct BodyStart {
  BodyBuffer storage;
  std::string_view bytes;
  const commands::BodyFile* file = nullptr;  // set in place of bytes
  SaveKind kind = SaveKind::kPng;
  std::string name;  // the decoded suggested name
};

std::expected<void, std::string> startBody(std::string_view command, const commands::RawBody* body,
                                           bool can_write, bool from_file, BodyStart& out) {
  if (body == nullptr) return fail("Expected the file's bytes.");
  const auto kind = project_files::SaveKindNamed(HeaderText(*body, "x-kind"));
  const bool in_file = from_file && body->file != nullptr;
  auto bytes =
      ReadBody(*body, kMaxBinaryBytes, out.storage, kind.has_value() && can_write && !in_file);
  if (!bytes) {
    if (bytes.error().too_large) return fail("The image is larger than 256 MB.");
    return fail(JobFailure(command, bytes.error().reason));
  }
  if (!kind) return fail("Unknown file kind.");
  out.bytes = *bytes;
  if (in_file) out.file = body->file.get();
  out.kind = *kind;
  out.name = project_files::percent_decode(HeaderText(*body, "x-file-name"));
  return {};
}

}  // namespace

std::string JobFailure(std::string_view command, std::string_view reason) {
  std::string_view what = "Could not save the file";
  if (command == kPickDocument) what = "Could not open document";
  if (command == kPickSkill) what = "Could not choose a skill";
  if (command == kPickExportFolder) what = "Could not choose a folder";
  return fmt::format("{}: {}", what, reason);
}

// The file a dialog holds, as a person knows it: its name, as readable text.
std::string shownName(const std::string& path) {
  return project_files::LossyUtf8(path.substr(path.rfind('/') + 1));
}

std::optional<std::string> RefuseDocument(const std::string& path) {
  auto doc = project_files::document_path(path);
  if (doc) return std::nullopt;
  if (doc.error().Text() == "Choose a .vnt or .vantle file.") {
    return fmt::format("“{}” is not a Vantle document. {}", shownName(path), doc.error().Text());
  }
  return fmt::format("“{}” cannot be opened. {}", shownName(path), doc.error().Text());
}

std::optional<std::string> RefuseSaveName(const std::string& path, SaveKind kind) {
  auto target = project_files::save_target(path, kind);
  if (target) return std::nullopt;
  return target.error().Text();
}

FileCommands::FileCommands(std::shared_ptr<Dialogs> dialogs, std::shared_ptr<ExportFolder> folder)
    : dialogs_(std::move(dialogs)), folder_(std::move(folder)) {}

commands::Outcome FileCommands::PickDocument(std::stop_token stop) const {
  return guarded(kPickDocument, [&]() -> commands::Outcome {
    DialogRequest request;
    request.action = DialogAction::kOpenFile;
    request.filter = FileFilter{"Vantle document", {"vnt", "vantle"}};
    request.refuse = RefuseDocument;
    auto answer = ask(*dialogs_, kPickDocument, request, stop);
    if (!answer) return fail(answer.error());
    if (!*answer) return json::Value();
    auto path = PathFromUri(**answer);
    if (!path) return fail("Invalid file location: " + path.error().Text());
    auto doc = project_files::document_path(*path);
    if (!doc) return fail(doc.error().Text());
    return json::Value(std::move(*doc));
  });
}

commands::Outcome FileCommands::PickSkill(std::stop_token stop, bool folder) const {
  return guarded(kPickSkill, [&]() -> commands::Outcome {
    DialogRequest request;
    if (folder) {
      request.action = DialogAction::kOpenFolder;
    } else {
      request.action = DialogAction::kOpenFile;
      request.filter = FileFilter{"Skill (SKILL.md or .zip)", {"md", "markdown", "zip"}};
    }
    auto answer = ask(*dialogs_, kPickSkill, request, stop);
    if (!answer) return fail(answer.error());
    if (!*answer) return json::Value();
    auto path = PathFromUri(**answer);
    if (!path) return fail("Invalid file location: " + path.error().Text());
    // The daemon looks into the skill; here it is only a path.
    return json::Value(project_files::LossyUtf8(*path));
  });
}

commands::Outcome FileCommands::PickExportFolder(std::stop_token stop) const {
  return guarded(kPickExportFolder, [&]() -> commands::Outcome {
    DialogRequest request;
    request.action = DialogAction::kOpenFolder;
    auto answer = ask(*dialogs_, kPickExportFolder, request, stop);
    if (!answer) return fail(answer.error());
    if (!*answer) {
      folder_->Set(std::nullopt);
      return json::Value();
    }
    // An answer that is no usable folder leaves the one chosen before.
    auto path = PathFromUri(**answer);
    if (!path) return fail("Invalid folder: " + path.error().Text());
    std::string name = DisplayName(*path);
    folder_->Set(std::move(*path));
    return json::Value(std::move(name));
  });
}

commands::Outcome FileCommands::saveThroughDialog(std::stop_token stop, std::string_view command,
                                                  std::string_view suggested,
                                                  std::string_view bytes, SaveKind kind) const {
  DialogRequest request;
  request.action = DialogAction::kSaveFile;
  request.filter =
      FileFilter{std::string(project_files::FilterName(kind)),
                 {std::string(project_files::Extension(kind))}};
  request.suggested_name = project_files::safe_file_name(suggested, kind);
  // A name of another kind is refused while the dialog is open, before it asks about replacing
  // a file of that name; the check after it stays for whatever answers without asking.
  request.refuse = [kind](const std::string& path) { return RefuseSaveName(path, kind); };
  auto answer = ask(*dialogs_, command, request, stop);
  if (!answer) return fail(answer.error());
  if (!*answer) return json::Value(false);
  auto path = PathFromUri(**answer);
  if (!path) return fail("Invalid save location: " + path.error().Text());
  // The dialog answers whatever name was typed: the file still gets the kind's extension, and a
  // name of another kind is refused rather than filled with this kind's bytes.
  auto target = project_files::save_target(*path, kind);
  if (!target) return fail(target.error().Text());
  // The dialog asked before replacing the name it answered, not the one extended here.
  struct stat info{};
  if (target->extended && ::lstat(target->path.c_str(), &info) == 0) {
    const std::string& p = target->path;
    return fail(fmt::format("A file named “{}” already exists. Save again and choose that name "
                            "to replace it.",
                            p.substr(p.rfind('/') + 1)));
  }
  if (auto st = ReplaceFile(target->path, bytes); !st) {
    return fail("Could not save the file: " + st.error().Text());
  }
  return json::Value(true);
}

commands::Outcome FileCommands::SaveTextFile(std::stop_token stop, const std::string& file_name,
                                             const std::string& contents, SaveKind kind) const {
  return guarded(kSaveTextFile, [&]() -> commands::Outcome {
    if (contents.size() > kMaxTextBytes) return fail("The file is larger than 64 MB.");
    return saveThroughDialog(stop, kSaveTextFile, file_name, contents, kind);
  });
}

commands::Outcome FileCommands::SaveBinaryFile(std::stop_token stop,
                                               const commands::RawBody* body) const {
  return guarded(kSaveBinaryFile, [&]() -> commands::Outcome {
    BodyStart start;
    if (auto ok = startBody(kSaveBinaryFile, body, true, false, start); !ok) {
      return fail(ok.error());
    }
    return saveThroughDialog(stop, kSaveBinaryFile, start.name, start.bytes, start.kind);
  });
}

commands::Outcome FileCommands::SaveIntoExportFolder(std::stop_token,
                                                     const commands::RawBody* body) const {
  return guarded(kSaveIntoExportFolder, [&]() -> commands::Outcome {
    BodyStart start;
    // Without a folder the body is only counted: the call fails after the size and the kind.
    const bool chosen = folder_->Get().has_value();
    if (auto ok = startBody(kSaveIntoExportFolder, body, chosen, true, start); !ok) {
      return fail(ok.error());
    }
    const std::string name = project_files::safe_file_name(start.name, start.kind);
    // Copied again after the body was read: a folder chosen meanwhile is the one written to.
    const std::optional<std::string> folder = chosen ? folder_->Get() : std::nullopt;
    if (!folder) return fail("Choose a folder to export to first.");
    auto written = start.file != nullptr
                       ? project_files::write_new_file(*folder, name, start.file->fd(),
                                                       start.file->size())
                       : project_files::write_new_file(*folder, name, start.bytes);
    if (!written) return fail(written.error().Text());
    return json::Value(std::move(*written));
  });
}

void FileCommands::Install(std::shared_ptr<const FileCommands> self, commands::Bodies& bodies) {
  bodies.pick_document = [self](const commands::JobContext& jc) {
    return self->PickDocument(jc.stop);
  };
  bodies.pick_skill = [self](const commands::JobContext& jc, bool folder) {
    return self->PickSkill(jc.stop, folder);
  };
  bodies.pick_export_folder = [self](const commands::JobContext& jc) {
    return self->PickExportFolder(jc.stop);
  };
  bodies.save_text_file = [self](const commands::JobContext& jc, const std::string& file_name,
                                 const std::string& contents, SaveKind kind) {
    return self->SaveTextFile(jc.stop, file_name, contents, kind);
  };
  bodies.save_binary_file = [self](const commands::JobContext& jc, const commands::RawBody* body) {
    return self->SaveBinaryFile(jc.stop, body);
  };
  bodies.save_into_export_folder = [self](const commands::JobContext& jc,
                                          const commands::RawBody* body) {
    return self->SaveIntoExportFolder(jc.stop, body);
  };
}

}  // namespace vantle::desktop::dialogs
