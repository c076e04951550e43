// The conversions of a library build run ahead of the writer's pass: every
// picture whose ".dds" is stale is converted before the writer starts,
// several at once (each still one run of the texture tool, as the writer
// would start it), so that the writer finds every ".dds" up to date and
// writes the bytes it would have written converting one picture after
// another. The thumbnails still to be made are made in the same slots.
//
// Nothing of it is logged when it happens: what a conversion logs is kept
// and logged by the writer when it writes that picture, so the log reads as
// the log of a build that converts each picture as it writes it.
//
// Only the conversions (child processes) and the thumbnails (threads that
// touch nothing but files) run beside each other; the pass itself, the
// children's starts and waits and everything the items do stay on the
// thread that runs the command.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/mfc/CString.h"

class CLibBmp;

// What a conversion run ahead came to: whether it failed and the lines that
// converting the picture while writing it would have logged.
struct ConversionOutcome {
  bool failed = false;
  std::vector<std::string> log;
};

// The outcome of the conversion ahead of that ".dds" in the pass now in
// force; null when there is no pass, or its conversion of that ".dds" made
// it up to date and had nothing to say.
const ConversionOutcome* FindConversionOutcome(const CString& dds);

// A ".dds" that a check in the pass now in force found up to date, with its
// record and its source as they were when the check examined them (each
// settled: any change since gives it other times), so that the next check in
// the same build only looks whether any of them changed.
struct UpToDateNote {
  std::string source;    // as the check named it
  std::string resolved;  // the file it named, found as it is written
  std::string format;
  struct stat dds, record, sourceFile;
};

// The note of that ".dds" in the pass now in force; null without one.
const UpToDateNote* FindUpToDateNote(const CString& dds);
// Kept by the pass now in force until it goes; dropped without a pass.
void NoteUpToDate(const CString& dds, UpToDateNote note);

// The ".dds" that the pass now in force found up to date, or made with
// nothing to log, held open since its check: the writer copies the bytes that
// were checked, without checking again. -1 when the pass holds none (or
// there is no pass); each is handed out once.
int TakeCheckedDds(const CString& dds);

// The name of the environment variable through which each texture tool is
// told how many threads it may use, so that the tools running at once share
// the cores instead of each taking all of them.
constexpr const char* kToolThreadsVariable = "DXTEX_THREADS";

class ConversionPass {
public:
  // Its outcomes are in force from now until it goes.
  ConversionPass();
  ~ConversionPass();
  ConversionPass(const ConversionPass&) = delete;
  ConversionPass& operator=(const ConversionPass&) = delete;

  // The conversion that writing the item with these render flags would ask
  // for under the switches as they are now (the grass-effect switch
  // included); nothing for an item that is not converted. A ".dds" added
  // twice is converted once.
  void Add(CLibBmp& item, uint32_t renderFlags);

  // Converts every added picture whose ".dds" is stale, with as many
  // conversions and thumbnails at once as the slots allow (the program
  // switch, or the cores the program may use), and makes the thumbnails
  // deferred until now. A ".dds" that another build is converting is left
  // until that build is done with it. Without the texture tool, or with the
  // switch for conversions ahead off, nothing is converted: the writer then
  // converts, or tells the user, as it reaches each picture.
  void Run();

  // The pictures converted by Run (not the ones found up to date).
  int Converted() const { return m_converted; }

  const ConversionOutcome* Find(const CString& dds) const;

  // The checks that found a ".dds" up to date while the pass is in force.
  const UpToDateNote* FindNote(const CString& dds) const;
  void Note(const CString& dds, UpToDateNote note);

  // The handle of a checked ".dds" (TakeCheckedDds); -1 when none is held.
  int TakeChecked(const CString& dds);

private:
  struct Job {
    CString source;
    CString dds;
    const char* format;
  };
  std::vector<Job> m_jobs;
  std::unordered_set<std::string> m_jobNames;  // the ".dds" of each job
  std::unordered_map<std::string, ConversionOutcome> m_outcomes;
  std::unordered_map<std::string, UpToDateNote> m_notes;  // by ".dds"
  std::unordered_map<std::string, int> m_checked;        // open handles, by ".dds"
  // Keeps the handle of a checked ".dds" for the writer, or closes it when
  // as many are held as a process may safely keep open.
  void KeepChecked(const CString& dds, int handle);
  ConversionPass* m_previous;
  int m_converted = 0;
};

// While one lives, the thumbnails of the pictures being loaded are noted
// instead of made; a library build's conversions ahead make them in their
// slots, and the ones still waiting are made when it goes.
class DeferredThumbnails {
public:
  DeferredThumbnails();
  ~DeferredThumbnails();
  DeferredThumbnails(const DeferredThumbnails&) = delete;
  DeferredThumbnails& operator=(const DeferredThumbnails&) = delete;

private:
  bool m_previous;
};
