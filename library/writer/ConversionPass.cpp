#include "library/writer/ConversionPass.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/ProgramSwitches.h"
#include "library/items/BuiltinBitmaps.h"
#include "library/items/LibBmp.h"
#include "library/writer/TextureConversion.h"
#include "platform/win/FileUse.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

namespace {

ConversionPass* g_current = nullptr;

// Checked ".dds" files held open for the writer at most: far below the
// usual limit of open files, and more than a library has textures.
constexpr size_t kCheckedHandles = 512;

int SlotCount() {
  const int given = Switches().aheadSlots;
  return given > 0 ? given : UsableCores();
}

// A descriptor that the thumbnail threads make readable when one is done, so
// that the wait for children also ends for them.
class WakeEvent {
public:
  WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeEvent() {
    if (m_fd >= 0) ::close(m_fd);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  int Fd() const { return m_fd; }
  void Signal() const {
    const uint64_t one = 1;
    if (m_fd >= 0) (void)!::write(m_fd, &one, sizeof one);
  }
  void Clear() const {
    uint64_t count = 0;
    if (m_fd >= 0) (void)!::read(m_fd, &count, sizeof count);
  }

private:
  int m_fd;
};

// The file half of one thumbnail, on a thread of its own.
struct ThumbnailTask {
  CString imagePath;
  std::atomic<bool> finished{false};
  bool made = false;
  std::thread thread;
};

// The thumbnail threads of one pass; whatever ends the pass, each is joined.
class ThumbnailTasks {
public:
  explicit ThumbnailTasks(const WakeEvent& wake) : m_wake(wake) {}
  ~ThumbnailTasks() {
    for (auto& task : m_tasks)
      if (task->thread.joinable()) task->thread.join();
  }
  ThumbnailTasks(const ThumbnailTasks&) = delete;
  ThumbnailTasks& operator=(const ThumbnailTasks&) = delete;

  void Start(const CString& imagePath) {
    auto task = std::make_unique<ThumbnailTask>();
    task->imagePath = imagePath;
    ThumbnailTask* t = task.get();
    const WakeEvent* wake = &m_wake;
    m_tasks.push_back(std::move(task));
    m_byPath.emplace(imagePath.str(), t);
    // A thumbnail that is there already needs no thread: it is there to load
    // while its image is (as WriteThumbnailFile answers).
    if (tpath::Exists((imagePath + ".bmp").view())) {
      t->made = tpath::Exists(t->imagePath.view());
      t->finished = true;
      wake->Signal();
      return;
    }
    try {
      t->thread = std::thread([t, wake] {
        try {
          t->made = WriteThumbnailFile(t->imagePath);
        } catch (...) {
          t->made = false;
        }
        t->finished = true;
        wake->Signal();
      });
    } catch (const std::system_error&) {
      t->made = WriteThumbnailFile(t->imagePath);  // no thread to be had: here, then
      t->finished = true;
      wake->Signal();
    }
  }
  // Joins the threads that are done; how many still run.
  int Reap() {
    int running = 0;
    for (auto& task : m_tasks) {
      if (!task->finished)
        ++running;
      else if (task->thread.joinable())
        task->thread.join();
    }
    return running;
  }
  bool Made(const CString& imagePath) const {
    auto it = m_byPath.find(imagePath.str());
    return it != m_byPath.end() && it->second->made;
  }

private:
  const WakeEvent& m_wake;
  std::vector<std::unique_ptr<ThumbnailTask>> m_tasks;
  std::unordered_map<std::string, const ThumbnailTask*> m_byPath;
};

// A conversion whose tool runs, with the lock on its ".dds" held until the
// tool has ended and the record is written.
struct RunningConversion {
  size_t job;
  std::unique_ptr<fileuse::NameLock> lock;
  DdsBefore before;
  RunningChild child;
};

}  // namespace

const ConversionOutcome* FindConversionOutcome(const CString& dds) { return g_current ? g_current->Find(dds) : nullptr; }

ConversionPass::ConversionPass() : m_previous(g_current) { g_current = this; }

ConversionPass::~ConversionPass() {
  for (const auto& [dds, handle] : m_checked) _close(handle);
  g_current = m_previous;
}

int TakeCheckedDds(const CString& dds) { return g_current ? g_current->TakeChecked(dds) : -1; }

int ConversionPass::TakeChecked(const CString& dds) {
  auto it = m_checked.find(dds.str());
  if (it == m_checked.end()) return -1;
  const int handle = it->second;
  m_checked.erase(it);
  return handle;
}

void ConversionPass::KeepChecked(const CString& dds, int handle) {
  if (m_checked.size() >= kCheckedHandles || !m_checked.emplace(dds.str(), handle).second) _close(handle);
}

void ConversionPass::Add(CLibBmp& item, uint32_t renderFlags) {
  ConversionPlan plan = PlanConversion(item, renderFlags);
  if (plan.dds.IsEmpty() || !m_jobNames.insert(plan.dds.str()).second) return;
  m_jobs.push_back(Job{std::move(plan.source), std::move(plan.dds), plan.format});
}

const ConversionOutcome* ConversionPass::Find(const CString& dds) const {
  auto it = m_outcomes.find(dds.str());
  return it == m_outcomes.end() ? nullptr : &it->second;
}

const UpToDateNote* FindUpToDateNote(const CString& dds) { return g_current ? g_current->FindNote(dds) : nullptr; }

void NoteUpToDate(const CString& dds, UpToDateNote note) {
  if (g_current) g_current->Note(dds, std::move(note));
}

const UpToDateNote* ConversionPass::FindNote(const CString& dds) const {
  auto it = m_notes.find(dds.str());
  return it == m_notes.end() ? nullptr : &it->second;
}

void ConversionPass::Note(const CString& dds, UpToDateNote note) { m_notes.insert_or_assign(dds.str(), std::move(note)); }

void ConversionPass::Run() {
  const std::vector<DeferredThumbnail> thumbnails = TakeDeferredThumbnails();
  std::vector<CString> images;  // each image's thumbnail once
  std::unordered_set<std::string> seen;
  for (const DeferredThumbnail& t : thumbnails)
    if (seen.insert(t.imagePath.str()).second) images.push_back(t.imagePath);

  const std::string tool = Switches().convertAhead && !m_jobs.empty() ? FindTextureTool() : std::string();
  std::deque<size_t> queue;
  if (!tool.empty())
    for (size_t i = 0; i < m_jobs.size(); ++i) {
      const int handle = OpenUpToDateDds(m_jobs[i].source, m_jobs[i].dds, m_jobs[i].format);
      if (handle >= 0) {
        KeepChecked(m_jobs[i].dds, handle);
      } else {
        // The tool reads it; written before any lock is held, as a thread
        // that holds one never waits for another.
        BuiltinBitmaps::WriteDeferred(m_jobs[i].source);
        queue.push_back(i);
      }
    }

  const int slots = SlotCount();
  // The cores shared out among the tools that run at once.
  const int tools = std::max(1, std::min<int>(slots, static_cast<int>(queue.size())));
  const std::vector<std::string> environment = {std::string(kToolThreadsVariable) + "=" +
                                                std::to_string(std::max(1, slots / tools))};

  WakeEvent wake;
  ThumbnailTasks tasks(wake);
  std::vector<RunningConversion> running;
  size_t nextImage = 0;
  int thumbnailsRunning = 0;

  // Starts the job's tool unless its ".dds" is up to date by now; false when
  // another build holds its lock (only when not waiting for it).
  auto start = [&](size_t index, fileuse::NameLock::Mode mode) {
    const Job& job = m_jobs[index];
    auto lock = std::make_unique<fileuse::NameLock>(tpath::FolderOf(job.dds.view()), tpath::NameOf(job.dds.view()),
                                                    mode);
    if (lock->Busy()) return false;
    const int handle = OpenUpToDateDds(job.source, job.dds, job.format);
    if (handle >= 0) {
      KeepChecked(job.dds, handle);  // another build made it meanwhile
      return true;
    }
    RunningConversion conversion{index, std::move(lock), ExamineDds(job.dds), RunningChild()};
    if (!conversion.child.Start(tool.c_str(), ConversionArguments(job.source, job.dds, job.format), environment)) {
      ConversionOutcome outcome;
      FinishConversion(tool, job.source, job.dds, job.format, conversion.before, false, -1, outcome.log);
      outcome.failed = true;
      m_outcomes.emplace(job.dds.str(), std::move(outcome));
      return true;
    }
    running.push_back(std::move(conversion));
    return true;
  };
  auto busy = [&] { return static_cast<int>(running.size()) + thumbnailsRunning; };

  for (;;) {
    // The conversions first, in the writer's order; the thumbnails fill the
    // slots they leave.
    for (auto it = queue.begin(); it != queue.end() && busy() < slots;)
      it = start(*it, fileuse::NameLock::Mode::Try) ? queue.erase(it) : std::next(it);
    while (nextImage < images.size() && busy() < slots) {
      tasks.Start(images[nextImage++]);
      ++thumbnailsRunning;
    }
    if (busy() == 0) {
      if (queue.empty()) break;
      // Every picture left is being converted by another build, and this one
      // holds no lock: wait for the first.
      start(queue.front(), fileuse::NameLock::Mode::Wait);
      queue.pop_front();
      continue;
    }

    std::vector<const RunningChild*> children;
    for (const RunningConversion& c : running) children.push_back(&c.child);
    PauseForChildren(children, wake.Fd());
    wake.Clear();

    for (auto it = running.begin(); it != running.end();) {
      int exitCode = -1;
      if (!it->child.Ended(&exitCode)) {
        ++it;
        continue;
      }
      const Job& job = m_jobs[it->job];
      ConversionOutcome outcome;
      const int handle =
          FinishConversion(tool, job.source, job.dds, job.format, it->before, true, exitCode, outcome.log);
      outcome.failed = handle < 0;
      if (handle >= 0) ++m_converted;
      if (outcome.failed || !outcome.log.empty()) {
        // The writer logs what the conversion said where it writes the picture.
        if (handle >= 0) _close(handle);
        m_outcomes.emplace(job.dds.str(), std::move(outcome));
      } else {
        KeepChecked(job.dds, handle);
      }
      it = running.erase(it);  // the lock goes with it
    }
    thumbnailsRunning = tasks.Reap();
  }

  // The item half of every thumbnail, in the order they were asked for.
  for (const DeferredThumbnail& t : thumbnails)
    if (tasks.Made(t.imagePath)) LoadThumbnailBitmap(*t.bitmap, t.imagePath, t.use);
}

DeferredThumbnails::DeferredThumbnails() : m_previous(Switches().deferThumbnails) { Switches().deferThumbnails = true; }

DeferredThumbnails::~DeferredThumbnails() {
  Switches().deferThumbnails = m_previous;
  if (m_previous) return;  // an outer scope makes them
  try {
    ConversionPass thumbnailsOnly;
    thumbnailsOnly.Run();
  } catch (...) {
    // A thumbnail that cannot be made is only missing; nothing else is lost.
  }
}
