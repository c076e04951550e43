// The 32 bitmaps of the program's resources by resource id: where each lives
// in the working folder, writing it there from the resources or removing it,
// a cached bitmap item of each, and the clean-up when the process ends.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/Types.h"

class CLibBmp;

namespace builtin {
constexpr UINT kInvalidBitmap = 260;  // "InvalidBitmap.bmp": the placeholder of a missing picture
constexpr UINT kLieUnplayable = 177;
constexpr UINT kLieTee = 176;
constexpr UINT kLieHole = 175;
constexpr UINT kLieFairway = 178;  // every new lie's indicator
constexpr UINT kSoundThumbnail = 230;
constexpr int kCount = 32;
}  // namespace builtin

class BuiltinBitmaps {
public:
  // One row of the table.
  struct Row {
    const char* fileName;
    UINT resourceId;
    bool keepAtExit;  // false: Cleanup removes the file it wrote
  };
  // The table in cache order; the first row with an id wins.
  static const Row kRows[builtin::kCount];

  // "<working folder>/<file name>" of the row ("/<file name>" while no
  // working folder is known), "" for an id not in the table.
  // The placeholder (260), the lie picture "Lie Fairway.tga" (178) and the
  // sound thumbnail (230) are items' default files: asking for their path
  // writes them out first (Extract), so they exist wherever they are named.
  static CString PathOf(UINT resourceId);
  // With bWrite, writes the row's file into the working folder unless a file
  // is there already (a copy the user edited is kept); without, removes the
  // file, but only when this process wrote it and no other run of the program
  // is using it (each run claims the files it finds or writes, see
  // platform/win/FileUse.h); a file another run uses is left in place. The first call fixes the
  // working folder: the folder the current document's file search gives for
  // lie-indicator bitmaps (kind 12). An id not in the table, or no folder to
  // write to, does nothing. True when this call wrote (or removed) the file.
  static bool Extract(UINT resourceId, bool bWrite);
  // For a writer that may not need to read the row's file: when no file is
  // there, notes the row instead of writing it, and WriteDeferred writes it
  // once something is to read it. False, with nothing noted, when a file is
  // there or there is no folder to write to.
  static bool Defer(UINT resourceId);
  // Writes the file of a noted row whose path the source names (ignoring
  // case) as Extract does; true when it wrote.
  static bool WriteDeferred(const CString& source);
  // Whether the source names a noted row's path (ignoring case).
  static bool IsDeferred(const CString& source);
  // Ends the note of the row; true when WriteDeferred wrote its file since,
  // which the caller then removes as one it extracted.
  static bool EndDeferral(UINT resourceId);
  // The cached bitmap of the row, loaded from the resources on first use
  // (a TGA row gives a bitmap that is not drawable); null for an id not in
  // the table. The cache owns it.
  static CLibBmp* BitmapOf(UINT resourceId);

  // Registers Cleanup to run when the process exits (once; Extract does it
  // too, so a run that writes files always cleans up).
  static void Init();
  // Removes the files of the rows not kept at exit (29 to 31) that this
  // process wrote and that are still there, and deletes the cached bitmaps.
  static void Cleanup();

  // The working folder ("" until the first Extract), without a trailing separator.
  static CString GetWorkingFolder();
  // Forgets the working folder and what was written, so the next Extract fixes
  // the folder again (a new run inside one process: tests).
  static void ResetWorkingFolder();
};
