// <windows.h> turns IGraphics' member names DrawText and LoadBitmap into macros of its A/W
// functions. Included after any Windows header; on purpose without an include guard, so it
// applies again each time.
#ifdef DrawText
#undef DrawText
#endif
#ifdef LoadBitmap
#undef LoadBitmap
#endif
