/* The setup kit's truth type: 1 for true, 0 for false. */
#ifndef VQ_SETUP_BOOL_H
#define VQ_SETUP_BOOL_H

/* Xlib defines Bool as a macro for int; the same type either way. */
#ifndef Bool
typedef int Bool;
#endif

#endif
