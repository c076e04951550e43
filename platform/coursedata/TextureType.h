// The course-data library's texture type names, as library inis write them
// after a texture's file name ("pond.tga,water").
#pragma once

// The type's number: the bit index of its TextureTypeFlags bit.
// 0 fairway, 1 rough, 2 green, 3 sand, 4 fringe, 5 unplayable, 6 water,
// 7 out of bounds, 8 hazard, 9 dropable. Names match ignoring case; a decimal
// number 0 to 9 is accepted as well. Anything else (and null) gives -1.
int GetTextureType(const char* name);
