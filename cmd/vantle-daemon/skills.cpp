/*
 * Turns the words of the skills command into calls on a skills manager rooted in the home folder,
 * and brings remote sources to disk first. runSkills answers help, loads the settings and hands
 * the remaining words to the function for the subcommand; results go to out, failures to err, and
 * the status is 1 for failed work and 2 for wrong usage. addSkill decides what kind of source it
 * was given by trying the forms in a fixed order, and either passes a path or archive straight to
 * the manager or clones into a temporary folder that is removed again before it returns.
 */
#include "skills.h"

#include <re2/re2.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "base/context.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "flags.h"
#include "fsx/path.h"
#include "fsx/remove_tree.h"
#include "netguard/client.h"
#include "proc/command.h"
#include "proc/lookpath.h"

namespace vantle::cmd {
namespace {

// The address patterns, compiled once. \w is ASCII in RE2.
const RE2& treePattern() {
  // The ref is a single path segment and the rest is the folder: acme/skills/tree/v1/skills/alpha
  // gives ref v1 and folder skills/alpha. A branch name with a slash is therefore split, its first
  // part becoming the ref. The folder is optional and comes back empty when absent.
  static const RE2 re(R"(https://([^/]+)/([\w.-]+)/([\w.-]+)/tree/([^/]+)(?:/(.+))?)");
  return re;
}
const RE2& shorthandPattern() {
  // Used with a full match, so exactly one slash is allowed; a source with a scheme or a deeper
  // path does not fit.
  static const RE2 re(R"([\w.-]+/[\w.-]+)");
  return re;
}
const RE2& gitAddressPattern() {
  // Two alternatives for a partial match: a known prefix at the start, or .git at the very end
  // whatever comes before it. The second lets other transports through to git, where the list of
  // allowed protocols decides.
  static const RE2 re(R"((?s)^(?:https://|ssh://|git@)|\.git$)");
  return re;
}

std::string repositoryFor(const SkillsOptions& o, std::string_view ownerRepo) {
  if (o.repository) return o.repository(ownerRepo);
  return fmt::format("https://{}/{}.git", o.gitHost, ownerRepo);
}

// The error_code overload keeps a bad temporary directory setting from throwing; the fallback is
// then /tmp.
std::string tempRoot(const SkillsOptions& o) {
  if (!o.tempDir.empty()) return o.tempDir;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

base::Result<std::string> makeTempFolder(const SkillsOptions& o) {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string and
  // afterwards holds the real folder name. The caller has to remove that folder.
  std::string pattern = fsx::Join({tempRoot(o), "vantle-skill-XXXXXX"});
  if (::mkdtemp(pattern.data()) == nullptr) {
    return base::Failf("create temporary folder: {}", std::strerror(errno));
  }
  return pattern;
}

// Follows symbolic links, so a dangling link counts as absent. A path that cannot be examined, for
// instance for lack of permission, counts as absent too.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

int runList(const skills::Manager& manager, std::ostream& out) {
  std::vector<skills::Entry> entries = manager.Catalog();
  if (entries.empty()) {
    out << "No skills installed. Add one with: vantle skills add <folder | .zip | git URL>\n";
    return 0;
  }
  // The width pads but does not cut: a name longer than 28 characters is printed whole and pushes
  // its description to the right.
  for (const skills::Entry& e : entries) out << fmt::format("{:<28} {}\n", e.name, shorten(e.description));
  return 0;
}

int runAdd(const skills::Manager& manager, const std::vector<std::string>& rest, std::ostream& out,
           std::ostream& err, const SkillsOptions& options) {
  std::string path;
  bool force = false;
  FlagSet flags("skills add");
  flags.String("path", &path, "the skill's folder inside the source, when it holds several");
  flags.Bool("force", &force, "replace an installed skill of the same name");
  std::string source;
  std::vector<std::string> flagArgs = rest;
  // A leading source is taken off before parsing, so the flags may stand on either side of it:
  // both "add src --force" and "add --force src" work.
  const bool sourceFirst = !rest.empty() && !rest[0].starts_with("-");
  if (sourceFirst) {
    source = rest[0];
    flagArgs.erase(flagArgs.begin());
  }
  if (auto parsed = flags.Parse(flagArgs); !parsed) {
    // Asking for help prints the flag usage without an error line, but still ends with status 2.
    if (!base::Is(parsed.error(), ErrHelp)) err << parsed.error().Text() << '\n';
    err << flags.Usage();
    return 2;
  }
  if (!sourceFirst && !flags.Args().empty()) source = flags.Args()[0];
  if (source.empty()) {
    err << skillsUsage();
    return 2;
  }
  auto entry = addSkill(manager, source, path, force, options);
  if (!entry) {
    err << "vantle: " << entry.error().Text() << '\n';
    return 1;
  }
  out << fmt::format("Installed {} in {}\nType /{} in Vantle's composer to use it.\n", entry->name,
                     entry->dir, entry->name);
  return 0;
}

// Takes exactly one name; none or several is a usage error, and nothing is removed.
int runRemove(const skills::Manager& manager, const std::vector<std::string>& rest,
              std::ostream& out, std::ostream& err) {
  if (rest.size() != 1) {
    err << skillsUsage();
    return 2;
  }
  if (auto removed = manager.Remove(rest[0]); !removed) {
    err << "vantle: " << removed.error().Text() << '\n';
    return 1;
  }
  out << "Removed " << rest[0] << '\n';
  return 0;
}

}  // namespace

std::string_view skillsUsage() {
  return "Usage:\n"
         "  vantle skills list                         list the skills installed in Vantle\n"
         "  vantle skills add <source> [--path dir] [--force]\n"
         "                                             install a skill from a folder, a SKILL.md,\n"
         "                                             a .zip (file or URL), a git URL or owner/repo\n"
         "  vantle skills remove <name>                uninstall a skill\n"
         "\n"
         "Installed skills appear in the \"/\" menu of Vantle's composer.\n";
}

std::string shorten(std::string_view description) {
  if (base::utf8::Count(description) <= 90) return std::string(description);
  // 89 characters and the ellipsis make 90, so a shortened description is as long as the longest
  // one left whole.
  return std::string(base::utf8::CutChars(description, 89)) + "\u2026";
}

int runSkills(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const SkillsOptions& options) {
  const std::string word = args.empty() ? "" : args[0];
  // Help is answered before the settings are read, so it works even when the config file is
  // broken. An unknown word is reported only after they load.
  if (word.empty() || word == "-h" || word == "--help" || word == "help") {
    out << skillsUsage();
    return 0;
  }
  auto cfg = config::Load(options.env);
  if (!cfg) {
    err << "vantle: load config: " << cfg.error().Text() << '\n';
    return 1;
  }
  const skills::Manager manager(fsx::Join({cfg->Home, "skills"}));
  // Skipping the first element is valid because an empty args list has already returned as help.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (word == "list" || word == "ls") return runList(manager, out);
  if (word == "add" || word == "install") return runAdd(manager, rest, out, err, options);
  if (word == "remove" || word == "rm" || word == "uninstall") return runRemove(manager, rest, out, err);
  err << "vantle: unknown skills command " << base::Quote(word) << "\n\n" << skillsUsage() << '\n';
  return 2;
}

base::Result<skills::Entry> addSkill(const skills::Manager& manager, std::string_view source,
                                     std::string_view sub, bool force,
                                     const SkillsOptions& options) {
  const std::string src(source);
  // A path on disk wins over every other reading, so a local folder acme/widget is installed
  // rather than cloned as owner/repo.
  if (exists(src)) return manager.InstallPath(src, sub, force);
  // The ending is compared in lower case, so skill.ZIP counts as an archive, while the request
  // keeps the address as typed. This test must precede the git patterns, since those accept
  // whatever starts with https.
  if (src.starts_with("https://") && base::ToLower(src).ends_with(".zip")) {
    const std::string bytes = TRY(download(src, options));
    const std::string name = src.substr(src.rfind('/') + 1);
    return manager.InstallZip(bytes, name, force);
  }
  std::string repository, ref, folder(sub);
  std::string host, owner, repo, capturedRef, subPath;
  // A tree address on another host fails the host check and falls through to the git address
  // pattern, which hands the whole address to git unchanged.
  if (RE2::FullMatch(src, treePattern(), &host, &owner, &repo, &capturedRef, &subPath) &&
      host == options.gitHost) {
    repository = repositoryFor(options, owner + "/" + repo);
    ref = capturedRef;
    // An explicit --path takes precedence over the folder named in the address.
    if (folder.empty()) folder = subPath;
  } else if (RE2::FullMatch(src, shorthandPattern())) {
    repository = repositoryFor(options, src);
  } else if (RE2::PartialMatch(src, gitAddressPattern())) {
    repository = src;
  } else {
    return base::Failf(
        "{} is not a folder, file, .zip, git URL or owner/repo (the skill marketplace is not "
        "available yet)",
        base::Quote(src));
  }
  // Created only once the source is known to be a repository, so a refused source leaves nothing
  // behind.
  const std::string temp = TRY(makeTempFolder(options));
  // Handled by hand instead of with TRY, because an early return would leave the temporary folder
  // in place.
  if (auto cloned = clone(repository, ref, temp, options); !cloned) {
    (void)fsx::RemoveTree(temp);
    return base::Fail(cloned.error());
  }
  // The result is kept until the clone is removed, so success and refusal both clean up.
  auto entry = manager.InstallPath(temp, folder, force);
  (void)fsx::RemoveTree(temp);
  return entry;
}

base::Status clone(const std::string& repository, const std::string& ref,
                   const std::string& folder, const SkillsOptions& options) {
  auto git = proc::LookPath("git");
  if (!git) return base::Fail("installing from git needs git on your PATH");
  std::vector<std::string> args = {"clone", "--depth", "1", "--quiet"};
  if (!ref.empty()) args.insert(args.end(), {"--branch", ref});
  // The double dash ends git's options, so the repository and folder are read as plain arguments
  // even if one begins with a dash.
  args.insert(args.end(), {"--", repository, folder});
  auto [ctx, cancel] = base::WithTimeout(base::Background(), options.cloneLimit);
  auto cmd = TRY(proc::Command::Make(ctx, *git, args));
  // The program's own environment, less its token, its token file and the provider keys; git
  // never asks for credentials and speaks only the allowed transports.
  proc::Env& env = cmd->Environment();
  env.Unset("VANTLE_TOKEN_FILE");
  env.Set("GIT_TERMINAL_PROMPT", "0");
  env.Set("GIT_ALLOW_PROTOCOL", options.gitProtocols);
  // With no input to read, git cannot sit waiting on the standard input of whoever ran the
  // command.
  cmd->SetStdin(proc::Input::Null());
  // git starts helpers of its own (remote-https, index-pack): the time limit ends them all.
  cmd->SetProcessGroup(true);
  // The callback is stored inside the command it signals, so it borrows a plain pointer that is
  // valid while cmd lives.
  proc::Command* self = cmd.get();
  cmd->SetCancel([self] { return self->SignalGroup(SIGKILL); });
  cmd->SetWaitDelay(std::chrono::seconds(2));
  // Shared with the writer callback, so the buffer lasts as long as either holder. Standard error
  // goes into it too, which puts git's own words into the failure message below.
  auto output = std::make_shared<std::string>();
  cmd->SetStdout(proc::Output::Writer([output](std::string_view s) { output->append(s); }));
  cmd->SetStderr(proc::Output::SameAsStdout());
  if (auto ran = cmd->Run(); !ran) {
    return base::Failf("git clone {}: {}: {}", repository, ran.error().Text(),
                       base::TrimSpace(*output));
  }
  return base::Ok();
}

base::Result<std::string> download(const std::string& address, const SkillsOptions& options) {
  netguard::ClientOptions o;
  o.timeout = options.downloadLimit;
  o.allow_private = true;  // the person typed this address
  o.https_only = true;
  o.ca_file = options.caFile;
  const netguard::Client client(o);
  netguard::Request req;
  req.url = address;
  req.max_body = kMaxSkillArchive;
  auto res = client.Do(base::Background(), req);
  if (!res) {
    if (base::Is(res.error(), netguard::ErrBodyTooLarge)) {
      // Shifting right by 20 turns bytes into whole MiB: 20971520 becomes 20.
      return base::Failf("{} is over {} MB", address, kMaxSkillArchive >> 20);
    }
    return base::Fail(base::Wrapf(res.error(), "download {}", address));
  }
  // Anything but 200 is an error, other 2xx codes included. Without a reason phrase the message
  // carries the bare number.
  if (res->status != 200) {
    const std::string status = res->reason.empty() ? std::to_string(res->status)
                                                   : fmt::format("{} {}", res->status, res->reason);
    return base::Failf("download {}: {}", address, status);
  }
  return std::move(res->body);
}

}  // namespace vantle::cmd
