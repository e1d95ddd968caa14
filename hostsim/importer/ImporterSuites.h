#pragma once
// The tables the importer host hands out: memory and utility functions, and the importer suites.
#include "core/SuiteRegistry.h"
#include "host/importer/importer_api.h"

namespace hostsim
{
const PrMemoryFuncs* importerMemoryFuncs();
const PrUtilFuncs* importerUtilFuncs();
void registerImporterSuites(SuiteRegistry& registry);
} // namespace hostsim
