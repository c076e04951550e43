/*
 * Hands the image to CrcC whole, without skipping the checksum field.
 */
#include "shared/CourseData.h"

#include "platform/util/Crc.h"

DWORD tagCourse::ComputeCRC(const void* image, size_t size) { return CrcC::MakeCRC(image, size); }
