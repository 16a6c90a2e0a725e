/*
 * Hands out the bytes of built-in JPEG resources by id. With TV_HAVE_DAYMAP set, the assembly
 * block embeds the file named by TV_DAYMAP_PATH between two hidden symbols, and the lookup returns
 * their start and length. Without it, every call fails.
 */
#include "res/Resources.h"

#if TV_HAVE_DAYMAP
// The day map's JPEG file, assembled into the read-only data of the program.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        ".global tv_res_daymap_begin\n"
        ".hidden tv_res_daymap_begin\n"
        "tv_res_daymap_begin:\n"
        ".incbin \"" TV_DAYMAP_PATH "\"\n"
        ".global tv_res_daymap_end\n"
        ".hidden tv_res_daymap_end\n"
        "tv_res_daymap_end:\n"
        ".popsection\n");
extern "C" const unsigned char tv_res_daymap_begin[];
extern "C" const unsigned char tv_res_daymap_end[];
#endif

bool FindJpgResource(unsigned nId, const unsigned char** ppData, size_t* pnSize)
{
#if TV_HAVE_DAYMAP
    if (nId == 363 || nId == 414) {
        *ppData = tv_res_daymap_begin;
        *pnSize = static_cast<size_t>(tv_res_daymap_end - tv_res_daymap_begin);
        return true;
    }
#endif
    (void)nId;
    *ppData = nullptr;
    *pnSize = 0;
    // On a miss both outputs are still written, as null and zero, so a caller never reads a
    // pointer left over from an earlier call.
    return false;
}
