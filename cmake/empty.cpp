// Keeps the portable library non-empty before any portable source exists.
