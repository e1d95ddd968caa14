#pragma once
// The OpenCL entry points the simulator takes over (OpenCLFaults.cpp) answer from the faults and journal of
// the effect host in charge; the host names them for its lifetime, so the GPU side needs nothing of the
// effect host.
namespace hostsim
{
class Faults;
class Journal;

// Null for both while no host is in charge: every call then goes on to the loader.
void setOpenCLFaultSource(Faults* faults, Journal* journal);
} // namespace hostsim
