/*
 * Registers the structure's run-time class, letting document archives create and store it.
 */
#include "library/items/LibStructure.h"

IMPLEMENT_SERIAL(CLibStructure, CDrawableBmp, CLibStructure::kSchema)
