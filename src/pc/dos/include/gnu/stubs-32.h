/* The compiler's C++ headers reach the C library's feature header, which asks
   for this file when the target is not x86-64.  The DOS build has no C library
   and needs none of the names it would list: it stays empty. */
