#include "toolkit/messages.h"

const MessageSet english_messages = {
    .fatal_to_stderr = true,
    .abnormal_end = "  Abnormaly terminated.\r\n",
    .file_prompt = "Enter ROM data filename==>",
    .empty_name = "No valid filename.",
    .name_too_long = "Filename too long.",
    .empty_file = "Data file is empty, nothing to write.",
    .file_error_head = " \r\nFile [ ",
    .file_error_tail = "    エラー\r\n",
    .open_failed = " ] cannot open.",
    .read_short = " ] encountered EOF.",
    // The English programs never create or write a file; these close the
    // set so that no path can meet a missing text.
    .create_failed = " ] cannot create.",
    .write_short = " ] write error.",
};

const MessageSet japanese_messages = {
    .fatal_to_stderr = false,
    .abnormal_end = " \x1b[7;5m異常終了\x1b[m\r\n",
    .file_prompt = "ROMデータファイル名==> ",
    .empty_name = "ファイルのオープンで失敗しました.\r\n",
    .name_too_long = "ファイル名が長すぎます. ",
    .empty_file = "データファイルが空です. 書き込むデータがありません. ",
    .file_error_head = " \r\nファイル［",
    .file_error_tail = " \x07\x07\x1b[41mｴﾗｰ\x1b[m\r\n",
    .open_failed = "］をオープンできません.",
    .read_short = "］は読込みデータが尽きました.",
    .create_failed = "］を作成できません.",
    .write_short = "］で重大な書込みエラーです.",
};

const char text_machine_incorrect[] = "Machine environment is incorrect.\r\n";
const char text_not_pc98[] = "\r\nThis machine is not PC-9800 series. \r\n";
const char text_no_pci_bios[] = "PCI BIOSがありません. この機種では実行できません.";
const char text_absolute_start[] = "Absolute 開始ROMアドレス %4.4X 版. \r\n";
const char text_card_search[] = "Realtek/Accton 8139Cネットワークカードが";
const char text_card_found[] = "みつかりました.";
const char text_io_base[] = "  I/O base =[ %4.4Xh ]\r\n";
const char text_no_argument[] = "コマンド引数が空です. ROM データファイル名を与えてください. \r\n";
const char text_continue_prompt[] = "\r\n             続けるにはどれかのキーを押して下さい. [ESC]で中止します. \r\n";
const char text_file_too_large[] = "File size too large. ";
const char text_rom_file_name[] = "ROM data filename = \"%s\" .   ";
const char text_rom_file_size[] = "Data filesize = %lu bytes. \r\n";
const char text_no_memory[] = "DOSメインメモリの空きが不足しています. 続行できません. ";
const char text_file_head_caption[] = "\r\n[ 確認：ファイルデータ 先頭128バイトを表示 ]";
// Positions of the head display past the end of a short file.
const char text_no_data[] = " --";
const char text_mismatch[] = "データ不一致がありました. addr=%4.4X, ROM data=%2.2X, FILE data=%2.2X \r\n";
