// Quillon is assembled from its parts (mime/, objects/, folders/, coupler/), which CMake links
// into the shared library whole; this file gives the library target its one source.
