/*
 * The one interface between the utility and the machine it runs on.
 *
 * setup/ and screen/ reach the PC, its BIOS and DOS only through what is
 * declared here.  Two implementations exist: platform/host (an emulated PC
 * mirrored to a Linux terminal) and platform/dos (the real thing).
 *
 * Console rows and columns count from 1; pc_set_cursor counts from 0.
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
FarPtr far_add(FarPtr p, uint16_t bytes);
uint8_t pc_peekb(FarPtr p);
uint16_t pc_peekw(FarPtr p);
void pc_pokeb(FarPtr p, uint8_t value);
void pc_pokew(FarPtr p, uint16_t value);
/* Text from p (a cell's even offset) on as cells of one attribute (a
 * character, then the attribute), as a text page holds them. */
void pc_poke_text(FarPtr p, const char *text, uint8_t attribute);

/* Text console. */
typedef struct TextInfo {
    uint8_t attribute;
    uint16_t mode;
} TextInfo;

TextInfo con_get_info(void);
void con_set_mode(uint16_t mode);
void con_set_attr(uint8_t attr);
void con_clear(void);
void con_clear_eol(void);
void con_goto(int col, int row);
int con_where_x(void);
int con_where_y(void);
int con_printf(const char *format, ...) LW_PRINTF(1, 2);
void con_putc(int ch);
int con_key_ready(void);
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

VideoState pc_video_state(void);
void pc_set_cursor(uint8_t page, uint8_t row, uint8_t col);
void pc_tone(unsigned hz);
void pc_tone_off(void);
void pc_delay(unsigned ms);

/* DOS.  Paths are DOS paths: drive letter and colon, backslashes. */
#define SYS_ATTR_READONLY 0x01
#define SYS_ATTR_HIDDEN 0x02
#define SYS_ATTR_SYSTEM 0x04
#define SYS_ATTR_VOLUME 0x08
#define SYS_ATTR_DIRECTORY 0x10
#define SYS_ATTR_ARCHIVE 0x20

int sys_get_drive(void);
int sys_set_drive(int drive);
/* The current directory of a drive (0 the current one, 1 A: ...) without
 * drive and backslashes at its ends: at most SYS_DIR_MAX characters, -1
 * for a longer one. */
#define SYS_DIR_MAX 64
int sys_get_dir(int drive, char *out);
int sys_chdir(const char *path);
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
 * nor found held, with the reason in why (room for size bytes).  On the
 * host it is held on a lock file of the run's own there, LWSETUP.LCK,
 * removed at the end, which only a writer of the directory can hold.  On
 * DOS it is a region lock of the file at path, which readers do not meet;
 * without SHARE there is none, and the result is 0. */
int sys_lock_file(const char *path, char *why, unsigned size);
/* On the host, the name a file this process created new was last given
 * goes only while it holds that file. */
int sys_remove(const char *path);
int sys_rename(const char *old_path, const char *new_path);
/* Puts the file at old_path in the place of new_path, a plain writable file
 * or none: in one step on the host, by delete then rename on DOS.
 * On the host, both renames refuse to move a file this process created
 * with a "x" mode once another file has taken its name, give such a file
 * the owner and group of the directory (where the process may give them;
 * never those of what stands at new_path), and commit the directory to
 * the disk.  Both give 0, -1 with nothing moved, or 1 when the file was
 * moved but the directory could not be committed. */
int sys_replace(const char *old_path, const char *new_path);
FarPtr sys_get_vector(uint8_t n);
/* A child's environment block holds at most SYS_ENV_BLOCK bytes: its
 * strings, each ended by NUL, and one more NUL.  sys_environ gives the
 * leading strings of the process environment that fit such a block. */
#define SYS_ENV_BLOCK 2048
char **sys_environ(void);
int sys_spawn_wait(const char *path, char *const argv[], char *const envp[]);
LW_NORETURN void sys_exit(int code);

/* Files by DOS path: text, "wt+" (newline written as CR LF) or "rt" (CR LF
 * read as newline); "wx" as "wt+" but created new, failing when anything
 * stands at the name; binary, "rb" and "wbx" (created new), every byte as
 * it is.  A file created new is the process's own: on the host it is
 * refused unless it has one link and the process's owner, and reading the
 * name it was last given fails once another file stands there.  The
 * stream is closed with fclose, which for a file written commits it to
 * the disk first and fails when that fails. */
FILE *sys_fopen(const char *path, const char *mode);
/* Blocks of a binary stream: sys_fread gives up to n bytes, 0 at the end,
 * -1 after a failed read; sys_fwrite writes all n bytes, 0 or -1. */
int sys_fread(char *buf, unsigned n, FILE *f);
int sys_fwrite(const char *buf, unsigned n, FILE *f);

/* The standard error stream: unbuffered, text mode, shown at the console
 * cursor.  The host writes it in the current attribute; DOS sends it
 * through the BIOS teletype, which keeps the attribute of each cell.  The
 * connection test clears the screen in its attribute first, so the two
 * look alike. */
FILE *sys_stderr(void);

#ifdef __cplusplus
}
#endif

#endif
