#include "display/transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "display/heard_turn.h"
#include "display/plain_text.h"

namespace {

std::mutex transcript_lock;
// Whether a file is open: read without the lock, so that a game without a
// transcript pays one load per wait.
std::atomic<bool> transcript_on{false};

// Guarded by transcript_lock.
struct Transcript {
  std::FILE* file = nullptr;
  std::string path;
  PlainText text;
  std::string prompt;        // the last command line's prompt row
  bool prompt_held = false;  // not written yet: it waits for the line typed there
};
Transcript transcript;

void give_up(int error) {
  std::fprintf(stderr, "nightledger: cannot write the transcript %s (%s); playing on without it\n",
               transcript.path.c_str(), std::strerror(error));
  std::fclose(transcript.file);
  transcript.file = nullptr;
  transcript_on.store(false);
}

void write_lines(const std::vector<std::string>& lines) {
  if (transcript.file == nullptr) return;
  errno = 0;
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), transcript.file);
    std::fputc('\n', transcript.file);
  }
  if (std::fflush(transcript.file) != 0 || std::ferror(transcript.file)) give_up(errno != 0 ? errno : EIO);
}

void write_held_prompt() {
  if (!transcript.prompt_held) return;
  transcript.prompt_held = false;
  write_lines({transcript.prompt});
}

// Opened without blocking, so that a FIFO with no reader fails at once;
// writes block as ever afterwards.
std::FILE* open_for_appending(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "a");
  if (file == nullptr) close(fd);
  return file;
}

// The last byte of the file appended to, or -1 when it is empty or no
// regular file (a FIFO has no last byte to read back). One that cannot be
// read back is taken to end its line.
int last_byte(std::FILE* file, const std::string& path) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return -1;
  const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char byte = '\n';
  if (reader >= 0) {
    if (pread(reader, &byte, 1, status.st_size - 1) != 1) byte = '\n';
    close(reader);
  }
  return byte;
}

}  // namespace

bool open_transcript(const std::string& path, const std::string& header, QuietCells countdown) {
  std::lock_guard lock(transcript_lock);
  // One open before is finished and closed: its file is not left open, and
  // the new one starts from a page of its own.
  if (transcript.file != nullptr) {
    write_held_prompt();
    if (transcript.file != nullptr) std::fclose(transcript.file);
    transcript_on.store(false);
  }
  transcript = Transcript{};
  transcript.path = path;
  set_plain_text_quiet_cells(transcript.text, countdown);
  transcript.file = open_for_appending(path);
  if (transcript.file == nullptr) {
    // A FIFO that nobody reads says so (ENXIO) at once rather than hang.
    const char* why = errno == ENXIO ? "nothing reads it" : std::strerror(errno);
    std::fprintf(stderr, "nightledger: cannot open the transcript %s (%s); playing on without it\n", path.c_str(), why);
    return false;
  }
  transcript_on.store(true);
  // Sessions appended to one file are kept apart by an empty line, after
  // the end of a last line the file may lack.
  std::vector<std::string> lines;
  const int last = last_byte(transcript.file, path);
  if (last >= 0 && last != '\n') lines.push_back("");
  if (last >= 0) lines.push_back("");
  lines.push_back(header);
  write_lines(lines);
  return transcript.file != nullptr;
}

bool transcript_open() { return transcript_on.load(); }

void transcript_note_wait(InputWait wait) {
  if (!transcript_on.load()) return;
  std::vector<CellWord> cells;
  std::vector<uint8_t> kinds;
  const PlainPage page = read_display_page(cells, kinds);
  std::lock_guard lock(transcript_lock);
  // A command line left without a line (the time ran out) shows its prompt.
  write_held_prompt();
  std::vector<std::string> lines;
  for (const PlainLine& line : plain_text_new_lines(transcript.text, page, wait)) {
    if (wait == INPUT_WAIT_LINE && line.row == page.cursor_row) {
      transcript.prompt = line.text;
      transcript.prompt_held = true;
      continue;
    }
    lines.push_back(line.text);
  }
  write_lines(lines);
}

void transcript_note_command(std::string_view typed) {
  if (!transcript_on.load()) return;
  std::lock_guard lock(transcript_lock);
  transcript.prompt_held = false;
  write_lines({plain_text_note_typed(transcript.text, typed)});
}

void transcript_note_aside(std::string_view typed) {
  if (!transcript_on.load()) return;
  std::lock_guard lock(transcript_lock);
  transcript.prompt_held = false;
  std::string line = transcript.prompt;
  if (!line.empty() && !typed.empty()) line += ' ';
  line += typed;
  write_lines({line});
}

void transcript_note_shown(std::string_view line) {
  if (!transcript_on.load()) return;
  std::lock_guard lock(transcript_lock);
  // After the prompt, as it was shown.
  write_held_prompt();
  write_lines({std::string(line)});
}

void transcript_note_shown_before_prompt(std::string_view line) {
  if (!transcript_on.load()) return;
  std::lock_guard lock(transcript_lock);
  write_lines({std::string(line)});
}

void finish_transcript() {
  if (!transcript_on.load()) return;
  std::lock_guard lock(transcript_lock);
  write_held_prompt();
  if (transcript.file != nullptr) std::fclose(transcript.file);
  transcript_on.store(false);
  transcript = Transcript{};
}
