// Texts that more than one kind of program shows, each written once. They
// are literals by name rather than arrays of the toolkit, so that every
// program keeps its own copy where it always had it: in an array of its
// own file, or beside the other strings of its config.
#pragma once

#define TEXT_WRITE_NEXT "\r\nこれからを書き込みを開始します.\r\n"
#define TEXT_DONE "完了です.\r\n"
