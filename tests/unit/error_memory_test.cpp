// A run-time error met when no memory is left for its box: the program still
// ends as a failure, with the error on standard error, never through
// std::terminate. This program's operator new fails on request, on the one
// thread that asks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/message_box.h"
#include "platform/platform.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

thread_local bool allocations_fail = false;

void* allocate(std::size_t size) {
  if (allocations_fail) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Raises the error on a thread whose allocations all fail, then reports it
// as the story thread would.
void raise_without_memory(int32_t code) {
  std::thread([code] {
    allocations_fail = true;
    raise_error(code);
    statement_hook(1);
  }).detach();
}

}  // namespace

// A reportable error and an immediate one (out of memory) alike. Each case
// ends the program, which ends once: ctest runs each in a process of its own.
class ErrorWithoutMemory : public testing::TestWithParam<int32_t> {};

TEST_P(ErrorWithoutMemory, EndsAsAFailureWithoutABox) {
  const int32_t code = GetParam();
  testing::internal::CaptureStderr();
  raise_without_memory(code);
  ASSERT_TRUE(fake_wait_for_exit(5000));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  EXPECT_TRUE(fake_message_boxes().empty());
  EXPECT_NE(said.find("run-time error " + std::to_string(code)), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(ReportableAndImmediate, ErrorWithoutMemory, testing::Values(5, 510));
