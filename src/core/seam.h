// Seams: a record of function pointers through which a module reaches the window system.
// Tests put their own record in place; otherwise the system's record is looked up on first
// use and kept. One slot per record type.
#pragma once

template <typename Seam>
const Seam *&seam_slot()
{
    static const Seam *now = nullptr;
    return now;
}

// The record in force: the one put in place, else the system's.
template <typename Seam>
const Seam &seam_in_force(const Seam *(*system)())
{
    const Seam *&now = seam_slot<Seam>();
    if (!now)
        now = system();
    return *now;
}

// Null goes back to the system's record on the next use.
template <typename Seam>
void seam_put(const Seam *seam)
{
    seam_slot<Seam>() = seam;
}
