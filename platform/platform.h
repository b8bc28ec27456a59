/*
 * The one interface between the utility and the machine it runs on.
 *
 * setup/ and screen/ reach the PC, its BIOS and DOS only through what is
 * declared here.  Two implementations exist: platform/host (an emulated PC
 * mirrored to a Linux terminal) and platform/dos (the real thing).  What
 * each operation does, whether it blocks and what it gives on failure is
 * written beside it, and both builds do that.  The one difference the
 * program meets is con_key_ready's, which waits for a key on the host and
 * polls on DOS; the others written here are DOS's limits and its
 * sys_replace in two steps.  tests/seam runs the same cases on both.  How the host stands in for
 * DOS (host directories as drives, links, file owners, child programs on
 * Linux) is platform/host/README.md's.
 *
 * Console rows and columns count from 1; pc_set_cursor counts from 0.
 * The console is display page 0, 80 columns by 25 rows.  Nothing here
 * fails but where a failure value is given, and nothing blocks but the
 * key operations, pc_delay and sys_spawn_wait.
 */
#ifndef LWSETUP_PLATFORM_H
#define LWSETUP_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LW_NORETURN __attribute__((noreturn))
#define LW_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define LW_NORETURN
#define LW_PRINTF(f, a)
#endif

/* A real-mode far address.  Arithmetic on it wraps within the segment. */
typedef struct FarPtr {
    uint16_t seg;
    uint16_t off;
} FarPtr;

FarPtr far_ptr(uint16_t seg, uint16_t off);
/* p moved on by bytes, the offset wrapping at 64 KiB and the segment kept. */
FarPtr far_add(FarPtr p, uint16_t bytes);
/* A byte or a word (low byte first) of the first megabyte.  A word at
 * offset FFFFh takes its high byte from offset 0 of the same segment.
 * The text page is what the display shows. */
uint8_t pc_peekb(FarPtr p);
uint16_t pc_peekw(FarPtr p);
void pc_pokeb(FarPtr p, uint8_t value);
void pc_pokew(FarPtr p, uint16_t value);
/* Text from p (a cell's even offset) on as cells of one attribute (a
 * character, then the attribute), as a text page holds them.  The
 * cursor does not move. */
void pc_poke_text(FarPtr p, const char *text, uint8_t attribute);

/* Text console: a BIOS teletype over display page 0 in the current
 * attribute, the cursor the BIOS cursor of page 0, so that DOS's output
 * and a child's land at it too. */
typedef struct TextInfo {
    uint8_t attribute;
    uint16_t mode;
} TextInfo;

/* The attribute of console writes and clears, and the BIOS video mode.
 * At start the attribute is the cell's under the cursor without blink on
 * DOS, 07h on the host's fresh page. */
TextInfo con_get_info(void);
/* A BIOS mode set when mode differs from the mode in force: the page is
 * blanked and the cursors homed.  The mode in force changes nothing. */
void con_set_mode(uint16_t mode);
/* For later writes and clears; what the page holds stays. */
void con_set_attr(uint8_t attr);
/* Page 0 blank in the attribute, the cursor at 1, 1. */
void con_clear(void);
/* Blanks from the cursor to column 80 in the attribute; the cursor stays.
 * With the cursor below the page (pc_set_cursor's row 25 on), nothing. */
void con_clear_eol(void);
/* Columns 1 to 80, rows 1 to 25; any other position is ignored and the
 * cursor stays. */
void con_goto(int col, int row);
/* The cursor's column and row; a cursor put below the page gives its row
 * as it was put there (26 for row 25 of pc_set_cursor). */
int con_where_x(void);
int con_where_y(void);
/* Written at the cursor in the attribute, as the teletype has it: 7
 * sounds the bell and moves nothing, 8 moves back a column unless at
 * column 1, 10 moves down a row keeping the column, 13 to column 1, every
 * other code (9, 11 and 12 too) is its glyph.  Past column 80 output goes
 * on at column 1 of the next row, past row 25 the page scrolls up a row
 * and the new one is blank in the attribute; a cursor below the page
 * writes on row 25.  con_printf formats as snprintf does and gives the
 * number of characters written. */
int con_printf(const char *format, ...) LW_PRINTF(1, 2);
void con_putc(int ch);
/* Whether a key waits; the key stays for con_get_key.  The builds differ
 * here and only here: on the host it waits until a key comes (drawing the
 * page first, with no time-out and no CPU spent) and so always gives 1;
 * on DOS it gives 1 when a key waits, else gives up the time slice and
 * gives 0.  A caller that wants a key loops on it.  A Ctrl+C typed at the
 * keyboard, when it is the next key, gets the break here on both (the
 * terminal given back and SIGINT on the host, "^C" and DOS's INT 23h on
 * DOS): the program ends.
 * From a redirected input (a file or a pipe) each byte is a key and a 3
 * is no break; 1 while bytes remain, and when they have run out the
 * program ends with exit code 2, saying "lwsetup: no more keys in the
 * redirected input". */
int con_key_ready(void);
/* Waits for a key and gives its code, 0 to 255, without echo: a character
 * as its code, Ctrl+C as 3 (no break here), an extended key as 0 and its
 * scan code at the next call.  The end of a redirected input as for
 * con_key_ready. */
int con_get_key(void);
/* 1 when the keys answer the dialogue from a file of answers (the host's
 * --answers), which would answer a second pass of the dial script the
 * same: a declined test then ends the dialogue.  The DOS build's keys
 * are only keys. */
#ifdef LW_HOST
int con_scripted(void);
#else
#define con_scripted() 0
#endif

/* con_get_key gives a character as its code and an extended key as 0
 * followed by its scan code.  Read as one 16-bit key code, an extended key
 * is 256 + its scan code. */
#define KEY_EXTENDED(scan) (256 + (scan))

/* Character keys by the code the PC gives them.  A terminal's Backspace
 * key sends 127, the PC's Delete character; the host hands it on as the
 * PC's Backspace (keys.cpp), and the field editor takes a 127 that still
 * comes (a redirected input's byte) as the Delete key (keyboard.cpp). */
#define KEY_CTRL(letter) ((letter) & 0x1F)
enum {
    KEY_BREAK = KEY_CTRL('C'), KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27, KEY_DEL_CHAR = 127
};

/* Scan codes: Alt with a letter gives the scan code of its key, counted
 * along the three letter rows from Q, A and Z; Alt with 1..9 and 0 gives
 * SCAN_ALT_1 onwards. */
enum {
    SCAN_ALT_Q = 16, SCAN_ALT_A = 30, SCAN_ALT_Z = 44, SCAN_ALT_1 = 120, SCAN_ALT_0 = 129
};
enum {
    SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
    SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
    SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INSERT = 82, SCAN_DELETE = 83,
    SCAN_F11 = 133, SCAN_F12 = 134
};

/* BIOS video, text page and speaker. */
typedef struct VideoState {
    uint8_t mode;
    uint8_t page;
} VideoState;

/* INT 10h 0Fh: the video mode and the active display page. */
VideoState pc_video_state(void);
/* INT 10h 02h: the cursor of page at row, col (from 0); row 25 and below
 * show no cursor.  The text page is at B000:0000 in mode 7 and B800:0000
 * in every other, page p at p * 4096, 160 bytes a row. */
void pc_set_cursor(uint8_t page, uint8_t row, uint8_t col);
/* The speaker sounds hz until pc_tone_off; neither waits. */
void pc_tone(unsigned hz);
void pc_tone_off(void);
/* Waits ms milliseconds; keys typed meanwhile are kept for con_get_key.
 * DOS returns at once where the BIOS has no wait (INT 15h 86h). */
void pc_delay(unsigned ms);

/* DOS.  Paths are DOS paths of at most 127 characters: drive letter and
 * colon, backslashes; names are matched without regard to the case of a
 * to z, and a name longer than 8.3 is cut to it.  Operations that stand
 * for a DOS call give 0 or -1; -1 changes nothing, but where sys_replace
 * says otherwise. */
#define SYS_ATTR_READONLY 0x01
#define SYS_ATTR_HIDDEN 0x02
#define SYS_ATTR_SYSTEM 0x04
#define SYS_ATTR_VOLUME 0x08
#define SYS_ATTR_DIRECTORY 0x10
#define SYS_ATTR_ARCHIVE 0x20

/* The current drive, 0 for A. */
int sys_get_drive(void);
/* Selects drive (0 for A) and gives the number of logical drives; a drive
 * that cannot be selected leaves the current one. */
int sys_set_drive(int drive);
/* The current directory of a drive (0 the current one, 1 A: ...) without
 * drive and backslashes at its ends, empty at the root, into out (room for
 * SYS_DIR_MAX characters and the NUL): 0; -1 for a longer one or a drive
 * that cannot be selected. */
#define SYS_DIR_MAX 64
int sys_get_dir(int drive, char *out);
/* Makes path the current directory of its drive, which a drive letter in
 * it does not select; -1 when path names no directory. */
int sys_chdir(const char *path);
/* 0 when a directory entry matches path, whose last name may hold * and ?,
 * under DOS's attribute mask: plain files always, hidden, system and
 * directory entries when attrs has their bit; -1 otherwise. */
int sys_find_first(const char *path, unsigned attrs);
/* What stands at a name the program is about to write, replace or delete:
 * 0 nothing (the name is not found), 1 a plain file, hidden or not, that
 * can be deleted; -1 anything else: a directory, a read-only file, a name
 * that stands for more than one file, on the host a symbolic link or a
 * file with more than one name, or a lookup that failed for another
 * reason than "not found". */
int sys_file_state(const char *path);
/* Frees the name of what a run cut short left there: 0 once nothing
 * stands at it, a plain file removed whatever its attributes on the host
 * (on DOS a read-only one stays); -1 at anything sys_file_state gives -1
 * for, or when the remove fails. */
int sys_remove_leftover(const char *path);
/* One run at a time in the directory of the file at path: 0 once this
 * process holds the lock, which the system drops however the process
 * ends; 1 while another process holds it; -1 when it can be neither taken
 * nor found held, with the reason in why (room for size bytes).  Readers
 * of the directory's files are not kept out and cannot hold it (the
 * host's lock file: platform/host/README.md).  On DOS it is a region lock
 * of the file at path; without SHARE there is none, and the result is 0. */
int sys_lock_file(const char *path, char *why, unsigned size);
/* Deletes a file; -1 for nothing there, a directory or a read-only file,
 * and on the host for the last name of a file this process created new
 * once another file has taken it. */
int sys_remove(const char *path);
/* Renames a file within its directory; -1, changing nothing, when anything
 * stands at new_path or nothing at old_path. */
int sys_rename(const char *old_path, const char *new_path);
/* Puts the file at old_path in the place of new_path, a plain writable file
 * or none: in one step on the host, by delete then rename on DOS, where
 * new_path is gone once the delete is done, even when the rename then
 * fails or a break comes between (the file stays whole at old_path).
 * Both renames give 0, -1 with nothing moved, or 1 when the file was
 * moved but the directory could not be committed to the disk (the host's
 * owners and own files: platform/host/README.md). */
int sys_replace(const char *old_path, const char *new_path);
/* The handler address of software interrupt n; the bytes at it are read
 * through pc_peekb. */
FarPtr sys_get_vector(uint8_t n);
/* A child's environment block holds at most SYS_ENV_BLOCK bytes: its
 * strings, each ended by NUL, and one more NUL.  sys_environ gives the
 * leading strings of the process environment that fit such a block. */
#define SYS_ENV_BLOCK 2048
char **sys_environ(void);
/* Runs the program file path (a full path ending in .EXE or .COM, no
 * search, no command interpreter) with the command tail argv[1], argv[2]
 * ... joined by blanks and the environment envp (at most SYS_ENV_BLOCK
 * bytes, as sys_environ's strings are), on the console, and waits until
 * it ends, also when it stays resident: its exit code in the low 8 bits,
 * or -1 when it cannot be started (no such file, too little memory, path
 * and tail together over 127 characters). */
int sys_spawn_wait(const char *path, char *const argv[], char *const envp[]);
/* Closes every file still open, the last write committed, and ends the
 * process with exit code code (its low 8 bits). */
LW_NORETURN void sys_exit(int code);

/* Files by DOS path: text, "wt+" (created, or emptied when it stands;
 * newline written as CR LF) or "rt" (CR LF read as newline, a lone CR
 * kept); "wx" as "wt+" but created new, failing when anything stands at
 * the name; binary, "rb" and "wbx" (created new), every byte as it is.
 * NULL when the file cannot be opened or created, for a mode that starts
 * with neither r nor w, and when every stream is taken (DOS has six
 * besides the standard error).  A
 * text stream written reaches the file at the end of each call, so that a
 * failed write shows in ferror at once.  The stream is closed with fclose,
 * which for a file written commits it to the disk first and gives EOF
 * when that or any write failed. */
FILE *sys_fopen(const char *path, const char *mode);
/* Blocks of a binary stream: sys_fread gives up to n bytes, 0 at the end,
 * -1 after a failed read; sys_fwrite writes all n bytes, 0 or -1. */
int sys_fread(char *buf, unsigned n, FILE *f);
int sys_fwrite(const char *buf, unsigned n, FILE *f);

/* The standard error stream: unbuffered, text mode, shown at the console
 * cursor, a tab as blanks to the next eighth column.  The host writes it in the current attribute; DOS sends it
 * through the BIOS teletype, which keeps the attribute of each cell.  The
 * connection test clears the screen in its attribute first, so the two
 * look alike. */
FILE *sys_stderr(void);

#ifdef __cplusplus
}
#endif

#endif
