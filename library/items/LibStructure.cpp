#include "library/items/LibStructure.h"

IMPLEMENT_SERIAL(CLibStructure, CObject, CLibStructure::kSchema)
