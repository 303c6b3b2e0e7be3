#pragma once
// The link's records (ITYPE_...), replicas and sources, as generated from the
// two remote definitions. Everything outside the generator's output includes
// this header, never the generated ones: their names follow the generator's
// mode, which only link/CMakeLists.txt chooses.

#include "rep_ConnectionInterface_merged.h"
#include "rep_ZEFInterface_merged.h"
