// The precompiled header's own translation unit; it has nothing else to build.
