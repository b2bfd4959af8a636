/*
 * Runs real child processes, mostly short /bin/sh scripts, and checks what Command reports about
 * output, exit states, start failures, stream plumbing, inherited descriptors, process groups,
 * cancellation and destruction. A test builds its command through Sh or Command::Make, configures
 * it, then either lets Run, Output or CombinedOutput drive the whole cycle or calls Start and Wait
 * itself. Pipes are requested before Start and read before Wait, because Wait closes them. The
 * scripts need the usual shell tools, and some of them need a Linux /proc.
 */
#include "proc/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/strings.h"
#include "proc/alive.h"

namespace vantle::proc {
namespace {

using namespace std::chrono_literals;

// EXPECT is used because the ASSERT macros return without a value, which a function returning a
// pointer cannot do. A failed Make therefore records a test failure and yields null.
std::unique_ptr<Command> Sh(const base::Context& ctx, const std::string& script) {
  auto cmd = Command::Make(ctx, "/bin/sh", {"-c", script});
  EXPECT_TRUE(cmd.has_value());
  return cmd ? std::move(*cmd) : nullptr;
}

std::unique_ptr<Command> Sh(const std::string& script) { return Sh(base::Background(), script); }

TEST(CommandTest, CollectsOutputAndReportsHowTheChildEnded) {
  auto out = Sh("printf out; printf err >&2")->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, "out");

  // The exact order matters here: separate pipes for the two streams could not guarantee that
  // "err" lands between "out" and "more".
  auto combined = Sh("printf out; printf err >&2; printf more")->CombinedOutput();
  ASSERT_TRUE(combined.has_value()) << combined.error().Text();
  EXPECT_EQ(*combined, "outerrmore");

  // The code and signal columns exclude each other: a normal exit has signal 0, and a death by
  // signal has code -1. In the scripts $$ is the shell's own pid, so the shell kills itself.
  const struct {
    const char* script;
    const char* text;
    int code;
    int signal;
  } ends[] = {
      {"exit 3", "exit status 3", 3, 0},
      {"kill -TERM $$", "signal: terminated", -1, SIGTERM},
      {"kill -KILL $$", "signal: killed", -1, SIGKILL},
  };
  for (const auto& e : ends) {
    auto cmd = Sh(e.script);
    base::Status st = cmd->Run();
    ASSERT_FALSE(st.has_value()) << e.script;
    EXPECT_EQ(st.error().Text(), e.text);
    // The exit state travels inside the error, so a caller can get at the numbers without parsing
    // the text.
    const ExitState* state = base::As<ExitState>(st.error());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->ExitCode(), e.code);
    EXPECT_EQ(state->Signal(), e.signal);
    ASSERT_TRUE(cmd->State().has_value());
    // The error and the command must carry the same raw wait status.
    EXPECT_EQ(cmd->State()->Raw(), state->Raw());
  }
}

TEST(CommandTest, StartFailuresAreReported) {
  auto missing = Command::Make(base::Background(), "/nonexistent/prog", {});
  // Make accepts a path that does not exist; the failure surfaces at Start.
  ASSERT_TRUE(missing.has_value());
  base::Status st = (*missing)->Start();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "fork/exec /nonexistent/prog: no such file or directory");
  EXPECT_EQ(Errno(st.error()), ENOENT);
  EXPECT_FALSE((*missing)->Started());
  // A failed Start leaves the command unstarted, so Wait refuses instead of waiting for a child
  // that never existed.
  EXPECT_TRUE(base::Is((*missing)->Wait().error(), ErrNotStarted));

  auto unknown = Command::Make(base::Background(), "vantle-no-such-program", {});
  // A bare name that the lookup cannot find is also held back until Start, with a lookup error
  // rather than a fork/exec one.
  ASSERT_TRUE(unknown.has_value());
  st = (*unknown)->Start();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(),
            "exec: \"vantle-no-such-program\": executable file not found in $PATH");
  EXPECT_TRUE(base::Is(st.error(), ErrNotFound));

  auto bad_dir = Sh("true");
  // The shell itself exists, so the error has to come from changing folder, and its text must name
  // the folder and not the program.
  bad_dir->SetDir("/nonexistent/dir");
  st = bad_dir->Start();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "chdir /nonexistent/dir: no such file or directory");

  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Canceled before Start, so Start must return the context's error without creating a process.
  cancel();
  auto late = Sh(ctx, "true");
  st = late->Start();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), base::ErrCanceled));
  EXPECT_FALSE(late->Started());

  auto twice = Sh("true");
  ASSERT_TRUE(twice->Start().has_value());
  // The refused second Start must not disturb the running child: the first Wait still succeeds,
  // and a second Wait has nothing left to collect.
  EXPECT_TRUE(base::Is(twice->Start().error(), ErrAlreadyStarted));
  EXPECT_TRUE(twice->Wait().has_value());
  EXPECT_TRUE(base::Is(twice->Wait().error(), ErrWaitCalled));
}

TEST(CommandTest, NamesAreLookedUpOnThePath) {
  auto cmd = Command::Make(base::Background(), "sh", {"-c", "printf ok"});
  ASSERT_TRUE(cmd.has_value());
  // Checked before the command is started, so the bare name was already resolved to an absolute
  // path by Make.
  EXPECT_EQ((*cmd)->Path().front(), '/');
  auto out = (*cmd)->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, "ok");
}

TEST(CommandTest, RunsInTheWorkingFolder) {
  namespace fs = std::filesystem;
  // The comparison is textual and pwd may print the resolved path, so symbolic links in the
  // temporary folder's name are resolved first.
  const std::string dir = fs::canonical(fs::temp_directory_path()).string();
  auto cmd = Sh("pwd");
  cmd->SetDir(dir);
  auto out = cmd->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, dir + "\n");
}

TEST(CommandTest, FeedsStandardInput) {
  auto text = Command::Make(base::Background(), "/bin/cat", {});
  ASSERT_TRUE(text.has_value());
  (*text)->SetStdin(Input::Text("hello\nworld\n"));
  EXPECT_EQ((*text)->Output().value_or("<error>"), "hello\nworld\n");

  // Far more than a pipe holds, both ways at once.
  std::string big(3 << 20, '\0');
  // The repeating alphabet exposes lost or reordered pieces: 7777 is 299 * 26 + 3, so neighbouring
  // pieces start three letters apart.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  auto cat = Command::Make(base::Background(), "/bin/cat", {});
  ASSERT_TRUE(cat.has_value());
  size_t offset = 0;
  (*cat)->SetStdin(Input::Reader([&](std::span<char> buf) -> base::Result<size_t> {
    // The smallest of buffer, remainder and 7777 wins. For 3145728 bytes that gives 404 full
    // pieces, one of 3820, and then 0, which ends the input. The odd size keeps pieces from lining
    // up with pipe or buffer sizes.
    const size_t n = std::min<size_t>({buf.size(), big.size() - offset, 7777});
    std::copy_n(big.data() + offset, n, buf.data());
    offset += n;
    return n;
  }));
  auto out = (*cat)->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  // Compared through EXPECT_TRUE so that a mismatch prints a size and not two 3 MiB strings.
  EXPECT_TRUE(*out == big) << "got " << out->size() << " bytes";

  // The daemon's own standard input is never passed on by default.
  auto dflt = Sh("cat; echo end");
  // With no input set, cat sees end of file at once and adds nothing before "end".
  EXPECT_EQ(dflt->Output().value_or("<error>"), "end\n");

  // A reader's failure is the command's, when the child itself succeeded.
  auto failing = Sh("cat >/dev/null");
  failing->SetStdin(Input::Reader(
      [](std::span<char>) -> base::Result<size_t> { return base::Fail("source broke"); }));
  // The feeder closes the pipe after the reader fails, so cat ends with status 0 and the reader's
  // error is the one left to report.
  base::Status st = failing->Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "source broke");

  // A child that stops reading early is no error of the feeder.
  auto early = Sh("head -c 5 >/dev/null");
  // 1 MiB is more than a default pipe holds, so the feeder is still writing when head leaves after
  // 5 bytes and meets a broken pipe.
  early->SetStdin(Input::Text(std::string(1 << 20, 'x')));
  EXPECT_TRUE(early->Run().has_value());
}

TEST(CommandTest, PipesToAndFromTheChild) {
  auto cmd = Command::Make(base::Background(), "/bin/sh", {"-c", "tr a-z A-Z; echo done >&2"});
  ASSERT_TRUE(cmd.has_value());
  // Pipes have to be requested before Start, since the child receives its ends when it is spawned.
  auto in = (*cmd)->StdinPipe();
  auto out = (*cmd)->StdoutPipe();
  auto err = (*cmd)->StderrPipe();
  ASSERT_TRUE(in && out && err);
  EXPECT_FALSE((*cmd)->StdoutPipe().has_value());  // only once
  ASSERT_TRUE((*cmd)->Start().has_value());
  EXPECT_FALSE((*cmd)->StdinPipe().has_value());  // not after Start

  // tr runs until its input ends, so without this Close the ReadAll below would never return. A
  // jthread also joins by itself if an ASSERT leaves the test early.
  std::jthread writer([&] {
    EXPECT_TRUE((*in)->Write("shout\n").has_value());
    EXPECT_TRUE((*in)->Close().has_value());
  });
  auto got = (*out)->ReadAll();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, "SHOUT\n");
  EXPECT_EQ((*err)->ReadAll().value_or("<error>"), "done\n");
  // The writer must be done before Wait, which closes the input pipe it uses.
  writer.join();
  EXPECT_TRUE((*cmd)->Wait().has_value());

  // Closed by Wait.
  char buf[8];
  EXPECT_TRUE(base::Is((*out)->Read(buf).error(), ErrClosed));
  EXPECT_TRUE(base::Is((*in)->Write("x").error(), ErrClosed));
}

TEST(CommandTest, WritingToAChildThatLeftFailsWithoutKillingUs) {
  // The shell closes its own standard input and stays alive for a moment, so the pipe loses its
  // reader while the child is still running.
  auto cmd = Sh("exec 0<&-; sleep 0.2");
  auto in = cmd->StdinPipe();
  ASSERT_TRUE(in.has_value());
  ASSERT_TRUE(cmd->Start().has_value());
  base::Status st = base::Ok();
  // A first write may fit into the pipe before the shell has closed its end, so writing goes on
  // until one fails. The limit of 1000 rounds keeps a regression from looping forever.
  for (int i = 0; i < 1000 && st.has_value(); ++i) {
    st = (*in)->Write(std::string(64 * 1024, 'x'));
    if (st.has_value()) std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(st.has_value());
  // Getting here at all shows that SIGPIPE did not end the test process; the failure arrived as an
  // ordinary error.
  EXPECT_EQ(st.error().Text(), "write |1: broken pipe");
  EXPECT_TRUE(cmd->Wait().has_value());
}

// Splits at newlines and drops empty pieces, so the final newline adds no entry: "0\n1\n" gives
// {"0", "1"}.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  for (std::string_view l : base::Split(s, "\n")) {
    if (!l.empty()) out.emplace_back(l);
  }
  return out;
}

TEST(CommandTest, ChildGetsOnlyItsOwnDescriptorsAndDefaultSignals) {
  // A descriptor the daemon opened without close-on-exec, as a library might.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  int extra[2];
  ASSERT_EQ(::pipe(extra), 0);
  // Six bytes fit into the pipe, so this write needs no reader yet. With the write end closed
  // afterwards, the child's cat reads them and then sees the end.
  ASSERT_EQ(::write(extra[1], "extra!", 6), 6);
  ::close(extra[1]);
  // The daemon ignores SIGPIPE and this thread blocks SIGUSR1: the child must see neither.
  IgnoreSigpipe();
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // The old mask is saved because a spawned child would otherwise inherit this thread's blocked
  // signals, which is the case under test.
  pthread_sigmask(SIG_BLOCK, &usr1, &old);

  // $$ names the shell and not ls, so the descriptor ls opens to read the folder is not in the
  // listing.
  auto cmd = Sh("ls /proc/$$/fd; cat <&3");
  // The first extra file becomes descriptor 3, right after the three standard streams.
  cmd->SetExtraFiles({extra[0]});
  auto out = cmd->Output();
  // Read by the spawned program itself: a shell blocks signals for a moment whenever it forks.
  auto sig =
      Command::Make(base::Background(), "/bin/grep", {"-E", "^Sig(Ign|Blk)", "/proc/self/status"});
  ASSERT_TRUE(sig.has_value());
  auto sigs = (*sig)->Output();
  // The mask is restored before the assertions, because a failing ASSERT returns at once and would
  // leave SIGUSR1 blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(leaky);
  ::close(extra[0]);
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  // The leaked descriptor would show up here as one more number.
  EXPECT_EQ(Lines(*out), (std::vector<std::string>{"0", "1", "2", "3", "extra!"}));

  ASSERT_TRUE(sigs.has_value()) << sigs.error().Text();
  std::vector<std::string> lines = Lines(*sigs);
  ASSERT_EQ(lines.size(), 2u) << *sigs;
  EXPECT_EQ(lines[0], "SigBlk:\t0000000000000000");
  // glibc's posix_spawn leaves its two internal signals (32 and 33) ignored; every program
  // linked with glibc takes them back at start. Nothing else may stay ignored (SIGPIPE above
  // all: bit 12).
  ASSERT_EQ(lines[1].rfind("SigIgn:\t", 0), 0u);
  // The prefix "SigIgn:" and its tab take 8 characters; the rest is a hexadecimal mask.
  const unsigned long long ignored = std::stoull(lines[1].substr(8), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so signals 32 and 33 are bits 31 and 32.
  const unsigned long long internal = (1ULL << 31) | (1ULL << 32);
  EXPECT_EQ(ignored & ~internal, 0u) << lines[1];
}

TEST(CommandTest, ProcessGroupsAndSessions) {
  // Fields 5 and 6 of /proc/<pid>/stat are the process group and the session.
  auto own = Sh("cut -d' ' -f5,6 /proc/$$/stat | tr ' ' '\\n'");
  own->SetProcessGroup(true);
  auto out = own->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  auto lines = Lines(*out);
  ASSERT_EQ(lines.size(), 2u);
  const int pid = own->Pid();
  // A group number equal to the child's pid means that it leads a new group, while the session
  // stays that of the test process.
  EXPECT_EQ(std::string(base::TrimSpace(lines[0])), std::to_string(pid));
  EXPECT_EQ(std::string(base::TrimSpace(lines[1])), std::to_string(::getsid(0)));

  auto session = Sh("cut -d' ' -f6 /proc/$$/stat");
  session->SetSession(true);
  out = session->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  // A session leader's session number is its own pid.
  EXPECT_EQ(std::string(base::TrimSpace(*out)), std::to_string(session->Pid()));

  auto same = Sh("cut -d' ' -f5 /proc/$$/stat");
  out = same->Output();
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  // Without either setting the child stays in the test's process group.
  EXPECT_EQ(std::string(base::TrimSpace(*out)), std::to_string(::getpgid(0)));
}

TEST(CommandTest, EndOfContextKillsTheChildByDefault) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // exec puts sleep in the shell's place, so the kill hits sleep itself and leaves no process
  // behind that holds the output open.
  auto cmd = Sh(ctx, "echo ready; exec sleep 60");
  auto out = cmd->StdoutPipe();
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(cmd->Start().has_value());
  char buf[16];
  ASSERT_EQ((*out)->Read(buf).value_or(0), 6u);  // "ready\n": the child is running
  cancel();
  base::Status st = cmd->Wait();
  ASSERT_FALSE(st.has_value());
  // The child's death by signal is reported here, not the context's error.
  EXPECT_EQ(st.error().Text(), "signal: killed");
}

TEST(CommandTest, CancelActionErrorsAreReported) {
  // Each child runs until its input ends, so the cancel always finds it running.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto cmd = Sh(ctx, "cat >/dev/null");
  auto in = cmd->StdinPipe();
  ASSERT_TRUE(in.has_value());
  int calls = 0;
  // This action takes the place of the default kill, so the child survives the cancel and ends
  // with status 0 when its input closes. That leaves the action's own error to report.
  cmd->SetCancel([&]() -> base::Status {
    ++calls;
    return base::Fail("no permission");
  });
  ASSERT_TRUE(cmd->Start().has_value());
  cancel();
  ASSERT_TRUE((*in)->Close().has_value());
  base::Status st = cmd->Wait();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "exec: canceling Cmd: no permission");
  EXPECT_EQ(calls, 1);

  // A cancel that succeeds leaves the context's error once the child exits cleanly.
  auto [ctx2, cancel2] = base::WithCancel(base::Background());
  auto polite = Sh(ctx2, "cat >/dev/null");
  auto in2 = polite->StdinPipe();
  ASSERT_TRUE(in2.has_value());
  polite->SetCancel([] { return base::Ok(); });
  ASSERT_TRUE(polite->Start().has_value());
  cancel2();
  ASSERT_TRUE((*in2)->Close().has_value());
  st = polite->Wait();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), base::ErrCanceled));
}

TEST(CommandTest, WaitDelayCutsStreamsThatAGrandchildHoldsOpen) {
  // The child exits at once; the grandchild keeps standard output open for a minute.
  auto copied = Sh("sleep 60 & echo $!");
  std::string text;
  copied->SetStdout(Output::Writer([&](std::string_view s) { text += s; }));
  // The delay is far shorter than the 60 second sleep, so Run can return early only by cutting the
  // copy.
  copied->SetWaitDelay(100ms);
  base::Status st = copied->Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), ErrWaitDelay));
  // The script prints the background job's pid, which must have arrived although the stream was
  // cut.
  const int grandchild = std::atoi(text.c_str());
  // atoi gives 0 for text without a number, and kill with pid 0 would hit the test's own process
  // group.
  ASSERT_GT(grandchild, 0);
  ::kill(grandchild, SIGKILL);

  // Output written before the cut still arrives, even to a writer slower than the delay.
  auto slow = Sh("sleep 60 & head -c 50000 /dev/zero; echo $! >&2");
  size_t got = 0;
  slow->SetStdout(Output::Writer([&](std::string_view s) {
    // The first piece outlasts the 100ms delay. A single read takes at most 32768 of the 50000
    // bytes, so at least 17232 must still be collected by a later read.
    if (got == 0) std::this_thread::sleep_for(300ms);
    got += s.size();
  }));
  std::string err;
  slow->SetStderr(Output::Writer([&](std::string_view s) { err += s; }));
  slow->SetWaitDelay(100ms);
  st = slow->Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), ErrWaitDelay));
  EXPECT_EQ(got, 50000u);
  if (const int g = std::atoi(err.c_str()); g > 0) ::kill(g, SIGKILL);

  // The same through a pipe the caller reads: the read comes back instead of hanging.
  auto piped = Sh("sleep 60 & echo $!");
  piped->SetWaitDelay(100ms);
  auto out = piped->StdoutPipe();
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(piped->Start().has_value());
  char buf[64];
  // The first read gets the pid; after that the pipe is silent, but the grandchild keeps it open.
  auto n = (*out)->Read(buf);
  ASSERT_TRUE(n.has_value() && *n > 0);
  const int grandchild2 = std::atoi(std::string(buf, *n).c_str());
  auto rest = (*out)->ReadAll();
  ASSERT_FALSE(rest.has_value());
  EXPECT_TRUE(base::Is(rest.error(), ErrClosed));
  // No copying thread was cut here, because the caller read the pipe itself, so the child's clean
  // exit is the whole result.
  EXPECT_TRUE(piped->Wait().has_value());
  if (grandchild2 > 0) ::kill(grandchild2, SIGKILL);
}

TEST(CommandTest, DestroyingARunningCommandKillsAndReapsIt) {
  int pid = 0;
  {
    // exec makes the recorded pid that of sleep. The inner block ends the command's life before
    // the pid is checked again.
    auto cmd = Sh("exec sleep 60");
    ASSERT_TRUE(cmd->Start().has_value());
    pid = cmd->Pid();
    ASSERT_TRUE(Alive(pid));
  }
  EXPECT_FALSE(Alive(pid));  // killed and reaped: not even a zombie is left
}

TEST(CommandTest, SignalsAfterTheChildWasReapedAreRefused) {
  auto cmd = Sh("true");
  EXPECT_TRUE(base::Is(cmd->Signal(SIGTERM).error(), ErrNotStarted));
  ASSERT_TRUE(cmd->Run().has_value());
  // Once a child is reaped the system may give its pid to another process, so a late signal could
  // hit a stranger.
  EXPECT_TRUE(base::Is(cmd->Signal(SIGTERM).error(), ErrProcessDone));
  EXPECT_TRUE(base::Is(cmd->SignalGroup(SIGTERM).error(), ErrProcessDone));
}

}  // namespace
}  // namespace vantle::proc
