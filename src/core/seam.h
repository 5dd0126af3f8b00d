// Seams: a record of function pointers through which a module reaches the window system.
// Tests put their own record in place; otherwise the system's record is used. Each record
// type has two slots: the one tests put theirs in, and the one the start-up wiring installs
// the system's record in, for modules whose system record is built above their own folder.
#pragma once

template <typename Seam>
const Seam *&seam_slot()
{
    static const Seam *now = nullptr;
    return now;
}

template <typename Seam>
const Seam *&seam_system_slot()
{
    static const Seam *installed = nullptr;
    return installed;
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

// The start-up wiring's record for a module; null before the wiring ran.
template <typename Seam>
const Seam *seam_installed()
{
    return seam_system_slot<Seam>();
}

// Null empties the slot (the start-up check then names it).
template <typename Seam>
void seam_install(const Seam *record)
{
    seam_system_slot<Seam>() = record;
}
