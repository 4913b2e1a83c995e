#include "display/transcript.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "console/text_screen.h"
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

// The display page as the story thread has it now.
PlainPage read_display_page(std::vector<CellWord>& cells) {
  const TextScreen& screen = display_screen();
  PlainPage page;
  page.columns = screen.columns.load();
  page.rows = screen.rows.load();
  cells.resize(size_t(page.columns) * size_t(page.rows));
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = cell_load(screen.cells, int(i));
  page.cells = cells.data();
  page.cursor_row = screen.cursor_row.load() - 1;
  page.cursor_column = screen.cursor_column.load() - 1;
  // A line end held back shows the cursor at the start of the next row.
  if (screen.pending_break.load() == 2 && page.cursor_row < page.rows - 1) {
    page.cursor_row += 1;
    page.cursor_column = 0;
  }
  return page;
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
  transcript.file = std::fopen(path.c_str(), "a");
  if (transcript.file == nullptr) {
    std::fprintf(stderr, "nightledger: cannot open the transcript %s (%s); playing on without it\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  transcript_on.store(true);
  // Sessions appended to one file are kept apart by an empty line.
  std::fseek(transcript.file, 0, SEEK_END);
  const bool first = std::ftell(transcript.file) <= 0;
  write_lines(first ? std::vector<std::string>{header} : std::vector<std::string>{"", header});
  return transcript.file != nullptr;
}

bool transcript_open() { return transcript_on.load(); }

void transcript_note_wait(InputWait wait) {
  if (!transcript_on.load()) return;
  std::vector<CellWord> cells;
  const PlainPage page = read_display_page(cells);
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

void finish_transcript() {
  if (!transcript_on.load()) return;
  std::lock_guard lock(transcript_lock);
  write_held_prompt();
  if (transcript.file != nullptr) std::fclose(transcript.file);
  transcript_on.store(false);
  transcript = Transcript{};
}
