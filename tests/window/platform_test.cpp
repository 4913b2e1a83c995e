// The Linux layer under the runtime (the wait on a word, the executable's
// path, the working directory, the exit, the divide-by-zero signal) and the
// window's own calls into X and SDL: the display check, the message boxes
// (answered with the keyboard through the X server), the key state and its
// lamp watcher, and the errors of a redraw.
#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "tests/window/window_support.h"
#include "window/x11.h"

namespace {

std::thread::id faulting_thread;

void exit_if_on_faulting_thread() { _exit(std::this_thread::get_id() == faulting_thread ? 42 : 43); }

// The real fault, not the undefined-behaviour checker's report of it. Both
// operands are volatile so that the compiler cannot turn the division into
// anything that does not fault.
__attribute__((no_sanitize("undefined"))) void divide_by_zero() {
  volatile int dividend = 1000, zero = 0;
  volatile int result = dividend / zero;
  (void)result;
}

[[noreturn]] void divide_by_zero_on_a_thread() {
  platform_catch_divide_by_zero(exit_if_on_faulting_thread);
  std::thread([] {
    faulting_thread = std::this_thread::get_id();
    divide_by_zero();
  }).join();
  std::abort();
}

// Blocks nothing points at any more once this returns.
__attribute__((noinline)) void lose_memory() {
  for (int i = 0; i < 8; ++i) {
    void* volatile block = std::malloc(size_t(100 + i));
    (void)block;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool LEAK_CHECKING_BUILD = true;
#elif defined(__has_feature)
constexpr bool LEAK_CHECKING_BUILD = __has_feature(address_sanitizer);
#else
constexpr bool LEAK_CHECKING_BUILD = false;
#endif

// Ended by an exit, with another code than the one it was asked for (the
// sanitizer's own code depends on its options).
bool exited_otherwise_than_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != EXIT_CODE_OK; }

}  // namespace

TEST(Process, TheExecutablePathIsThisProgramsOwnFile) {
  EXPECT_EQ(std::filesystem::path(platform_executable_path()), std::filesystem::path(NIGHTLEDGER_TEST_PROGRAM));
}

TEST(Process, ChangesTheWorkingDirectoryAndReportsAFailedChange) {
  const std::filesystem::path folder = std::filesystem::canonical(testing::TempDir());
  EXPECT_TRUE(platform_change_directory(folder.string()));
  EXPECT_EQ(std::filesystem::current_path(), folder);
  EXPECT_FALSE(platform_change_directory("/no/such/folder/anywhere"));
  EXPECT_FALSE(platform_change_directory(NIGHTLEDGER_TEST_PROGRAM)) << "a file is no folder";
  EXPECT_EQ(std::filesystem::current_path(), folder);
}

TEST(ProcessDeathTest, ExitEndsWithTheCodeAfterFlushingBufferedOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::fputs("last words", stderr);
        platform_exit_process(7);
      },
      testing::ExitedWithCode(7), "last words");
}

// The exit skips the sanitizer's own end-of-run leak check; the exit runs it
// instead, so that in an AddressSanitizer build a leak fails the run.
TEST(ProcessDeathTest, ALeakFailsTheExitOfALeakCheckingBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (LEAK_CHECKING_BUILD) {
    EXPECT_EXIT(
        {
          lose_memory();
          platform_exit_process(EXIT_CODE_OK);
        },
        exited_otherwise_than_ok, "ERROR: LeakSanitizer: detected memory leaks");
  } else {
    EXPECT_EXIT(
        {
          lose_memory();
          platform_exit_process(EXIT_CODE_OK);
        },
        testing::ExitedWithCode(EXIT_CODE_OK), "");
  }
}

TEST(ProcessDeathTest, DivisionByZeroRunsTheHandlerOnTheFaultingThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(divide_by_zero_on_a_thread(), testing::ExitedWithCode(42), "");
}

// A waiter on a word sleeps in the kernel until the word changes and it is
// woken; its own time-out is far off or none, so only the wake-up can end it
// soon.
TEST(Time, AWaitOnAWordSleepsUntilTheWordChangesAndWaitersAreWoken) {
  for (const uint32_t timeout_ms : {uint32_t(60000), WAIT_UNTIL_WOKEN}) {
    SCOPED_TRACE(timeout_ms);
    std::atomic<uint32_t> word{7};
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> returned{false};
    const auto started = std::chrono::steady_clock::now();
    std::thread sleeper([&] {
      waiter = pid_t(gettid());
      platform_wait_while_equal(word, 7, timeout_ms);
      returned = true;
    });
    // The kernel shows the thread inside the futex call (number 202 on
    // x86-64); a wait that came back at once fails here, not by hanging.
    const auto asleep = [&] {
      if (waiter == 0) return false;
      std::FILE* file = std::fopen(("/proc/self/task/" + std::to_string(waiter) + "/syscall").c_str(), "r");
      if (file == nullptr) return false;
      long number = -1;
      const bool read = std::fscanf(file, "%ld", &number) == 1;
      std::fclose(file);
      return read && number == SYS_futex;
    };
    while (!asleep() && !returned) std::this_thread::yield();
    EXPECT_FALSE(returned);
    word = 8;
    platform_wake_waiters(word);
    sleeper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    // A word that already differs is no reason to sleep.
    const auto again = std::chrono::steady_clock::now();
    platform_wait_while_equal(word, 7, timeout_ms);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(30));
  }
}

TEST(Display, IsUnreachableWithoutDisplayAndReachableWithOne) {
  const char* name = std::getenv("DISPLAY");
  const std::string saved = name != nullptr ? name : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(x11_display_reachable());
  if (saved.empty()) return;
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(x11_display_reachable(), display_available());
}

TEST(MessageBox, WithoutADisplayFailsAtOnceAndSaysItsCaptionAndTextOnStandardError) {
  const char* name = std::getenv("DISPLAY");
  const std::string saved = name != nullptr ? name : "";
  unsetenv("DISPLAY");
  const auto started = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      sdl_message_box("Line: 3 (in main module)\nMemory region out of range", "Critical Error #300", MESSAGE_BOX_OK),
      MESSAGE_BOX_FAILED);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_NE(said.find("Critical Error #300"), std::string::npos) << said;
  EXPECT_NE(said.find("Line: 3 (in main module)\nMemory region out of range"), std::string::npos) << said;
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

struct BoxCase {
  MessageBoxStyle style;
  const char* key;
  MessageBoxResult answer;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << "style " << c.style << " key " << c.key; }

class MessageBoxAnswerTest : public testing::TestWithParam<BoxCase> {};

// Return takes the first button (OK, Yes) and Escape takes No; the box blocks
// only the thread that shows it.
TEST_P(MessageBoxAnswerTest, ReturnsTheButtonThePlayerChose) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  const BoxCase c = GetParam();
  const std::string caption = "Unhandled Error #" + std::to_string(getpid());
  std::atomic<int> result{0};
  std::atomic<bool> answered{false};
  std::thread([&] {
    result = sdl_message_box("Line: 1 (in main module)\nIllegal function call\nContinue?", caption, c.style);
    answered = true;
  }).detach();

  const unsigned long box = wait_for_titled_window(caption, 10000);
  ASSERT_NE(box, 0u) << "no box titled " << caption;
  EXPECT_FALSE(answered.load());
  focus_window(box);
  press_keys(c.key);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!answered.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(answered.load());
  EXPECT_EQ(result.load(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxAnswerTest,
                         testing::Values(BoxCase{MESSAGE_BOX_YES_NO_SYSTEM_MODAL, "Return", MESSAGE_BOX_RESULT_YES},
                                         BoxCase{MESSAGE_BOX_YES_NO_SYSTEM_MODAL, "Escape", MESSAGE_BOX_RESULT_NO},
                                         BoxCase{MESSAGE_BOX_OK_SYSTEM_MODAL, "Return", MESSAGE_BOX_RESULT_OK},
                                         BoxCase{MESSAGE_BOX_OK, "Escape", MESSAGE_BOX_RESULT_OK}),
                         [](const testing::TestParamInfo<BoxCase>& param_info) {
                           const MessageBoxStyle style = param_info.param.style;
                           return std::string(style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL ? "YesNo"
                                              : style == MESSAGE_BOX_OK                ? "Ok"
                                                                                       : "SystemOk") +
                                  "With" + param_info.param.key;
                         });

namespace {

std::atomic<int> lamp_reports{0};
void count_lamp_report() { lamp_reports.fetch_add(1); }

}  // namespace

// The lock lamps and held modifiers as the X server has them, read after
// keys pressed through the server; each lock's change is reported by the
// lamp watcher on its own, and put back afterwards.
TEST(KeyState, FollowsTheServersLocksAndHeldModifiers) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  x11_open_key_state(count_lamp_report);
  ASSERT_TRUE(x11_lamps_watched()) << "the server has XKB: the watcher runs";
  const auto lock_on = [](StateKey key) { return ((x11_locks_on() >> key) & 1) != 0; };
  const struct {
    StateKey key;
    const char* name;
  } locks[] = {{STATE_KEY_CAPS_LOCK, "Caps_Lock"}, {STATE_KEY_NUM_LOCK, "Num_Lock"}};
  for (const auto& lock : locks) {
    const bool before = lock_on(lock.key);
    for (const bool on : {!before, before}) {
      const int reports = lamp_reports.load();
      press_keys(lock.name);
      EXPECT_TRUE(eventually([&] { return lamp_reports.load() > reports && lock_on(lock.key) == on; }, 5000))
          << lock.name << (on ? " on" : " off") << ", reported " << lamp_reports.load() - reports << " times";
    }
  }
  EXPECT_FALSE(x11_key_down(STATE_KEY_LEFT_SHIFT));
  ASSERT_EQ(std::system("xdotool keydown Shift_L"), 0);
  EXPECT_TRUE(x11_key_down(STATE_KEY_LEFT_SHIFT));
  EXPECT_FALSE(x11_key_down(STATE_KEY_RIGHT_SHIFT));
  ASSERT_EQ(std::system("xdotool keyup Shift_L"), 0);
  EXPECT_FALSE(x11_key_down(STATE_KEY_LEFT_SHIFT));
}

namespace {

std::atomic<int> errors_handed_on{0};
int note_error(Display*, XErrorEvent*) {
  errors_handed_on.fetch_add(1);
  return 0;
}

}  // namespace

// A part of an image put for a window through MIT-SHM that the server
// refuses (as it refuses a part named for a size the window no longer has)
// is counted and the process goes on; any other error still reaches the
// handler that was there before.
TEST(WindowErrors, ARefusedImagePutIsCountedAndOtherErrorsGoOn) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  if (!XShmQueryExtension(display)) GTEST_SKIP() << "no MIT-SHM";
  const XErrorHandler before = XSetErrorHandler(note_error);
  x11_catch_image_put_errors(display);

  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 16, 16, 0, 0, 0);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                  ZPixmap, nullptr, &segment, 16, 16);
  ASSERT_NE(image, nullptr);
  segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * 16, IPC_CREAT | 0600);
  ASSERT_GE(segment.shmid, 0);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  ASSERT_TRUE(XShmAttach(display, &segment));
  XSync(display, False);

  const uint32_t failures = x11_image_put_failures();
  // A part reaching past the image.
  XShmPutImage(display, window, DefaultGC(display, screen), image, 8, 8, 0, 0, 16, 16, False);
  XSync(display, False);
  EXPECT_EQ(x11_image_put_failures(), failures + 1);
  EXPECT_EQ(errors_handed_on.load(), 0);

  XMapWindow(display, Window(0x7fffffff));  // no such window
  XSync(display, False);
  EXPECT_EQ(x11_image_put_failures(), failures + 1);
  EXPECT_EQ(errors_handed_on.load(), 1);

  XShmDetach(display, &segment);
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  XSetErrorHandler(before);
}
