// The nine entry points.
#pragma once

int bootrw_page_main();
int bootrw_byte_main();
int epdump_64_main();
int epdump_128_main();
int epdump_256_main();
int epdump_512_main();
int eprog_64_main();
int eprog_256_main();
int bootrw_1000_main();
