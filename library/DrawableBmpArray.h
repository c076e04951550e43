// A list of library items as the document keeps them: a typed array of item
// pointers on CObArray (stored as CObArray stores: a count, then each object
// with its class). The array owns nothing by itself; DeleteAllItems and the
// document delete the items.
#pragma once

#include <functional>
#include <unordered_set>

#include "library/items/DrawableBmp.h"
#include "platform/mfc/Collections.h"

class CDrawableBmpArray : public CTypedPtrArray<CObArray, CDrawableBmp*> {
public:
  // What AddTextureIfAbsent needs of the texture class, which installs it:
  // a new empty texture, and setting a texture's type word to 0 (an object
  // texture rather than a terrain texture).
  struct TextureFactory {
    std::function<CDrawableBmp*()> create;
    std::function<void(CDrawableBmp&)> makeObjectTexture;
  };
  // Installs the texture class's factory; returns the one installed before.
  static TextureFactory SetTextureFactory(TextureFactory factory);

  // The index of the last item whose name matches the file-name part of the
  // path (after the later of the last "\\" and "/"). When none matches: with
  // bWarn the miss is logged and the answer is 0 (the first texture), without
  // it -1.
  int FindItemByFileName(const char* path, bool bWarn) const;
  // The index of the item of that file name; otherwise a new texture loaded
  // from the path, made an object texture and appended (its index). -1 when
  // no texture class is installed.
  int AddTextureIfAbsent(const char* path);
  // Deletes every item, last first (null entries are skipped), and empties the array.
  void DeleteAllItems();

  // Stores as CObArray does; loads with LoadItems and a set of its own.
  void Serialize(CArchive& ar) override;
  // Loads the list, each entry null or a new item: an object of a class that
  // is no item is badClass (refused before it is made), a reference to an item
  // of `held` sharedObject, since two entries of one item would delete it twice.
  // The items read are added to `held`; on an error the list keeps the items
  // read before it. Items the list held before (added while earlier items of
  // the file loaded) are deleted: the file's list replaces them.
  void LoadItems(CArchive& ar, std::unordered_set<const CObject*>& held);
};
