/* The terminal screen layer of both setup programs: full-screen mode on curses, the page head
 * (title, header, rule), centred and overwritable text, and the line editor with the setup
 * programs' keys (Tab for the default answer, Ctrl-U, Backspace, Ctrl-B to go back). */
#ifndef VQ_TERMINAL_SCREEN_H
#define VQ_TERMINAL_SCREEN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Process-wide state. title and header hold at most 79 characters (longer texts are cut). */
extern char title[80];   /* first head line; "Orlen | Quenthal Alliance" at start */
extern char header[80];  /* second head line */
extern int _w_isendwin;  /* 1 while full-screen mode is off (also at start), 0 while on */
extern int disableCtrlB; /* 1 while Ctrl-B is an ordinary key for the next input */

/* Sets header to "<product> <extra>" (or "<product> Installation/Uninstallation" without extra)
 * when product is given, and title when given; null arguments leave their line. Returns 0. */
int init_screen(const char* product, const char* title, const char* extra);

/* Starts curses on standard output and input with $TERM, else "ansi", else "vt100". Returns 0;
 * when no description loads, or $TERM's cannot address the cursor (no "cup" or "clear", as
 * "dumb"), it prints the message on standard output, stays out of full-screen mode and returns
 * -1, and the drawing functions below then write plain text to standard output. */
int w_initscr(void);
int w_endwin(void);   /* leaves full-screen mode; returns 1 */
int w_refresh(void);  /* refreshes (resuming full-screen mode); returns 0 */
int w_isendwin(void); /* _w_isendwin */

/* Keeps the terminal's modes as they are now (standard input, when it is a terminal), for
 * w_restore_terminal. Called once at the start of a program, before full-screen mode. */
void w_save_terminal(void);
/* For a signal handler that ends the program: leaves the alternate screen when full-screen mode
 * is on (with the exit sequence of the terminal description w_initscr loaded) and puts back the
 * modes w_save_terminal kept. Async-signal-safe: write(2) and tcsetattr only. */
void w_restore_terminal(void);

int new_page(void); /* clears the screen and draws the page head; returns 0 */
void print_centered(int width, const char* text);
int print_oneplace(const char* text); /* prints at the cursor and moves back; returns 0 */
int w_print_text(const char* text);   /* prints the text as it stands at the cursor; returns 0 */

/* Prints the formatted text and "Press any key to continue.\n", waits for one key and returns
 * it. Pass ("%s", text) for any text that holds outside input. */
int show_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* Leaves full-screen mode, writes "\n<text>\n" to standard error and exits with status 1. */
void exit_message(const char* format, ...) __attribute__((format(printf, 1, 2), noreturn));

/* The line editor: reads into buffer (at most size - 1 characters, NUL-terminated); returns 1
 * when ended by Return, 0 when ended by Ctrl-B (buffer undefined then). Reaching size characters
 * or a failed read ends the program through exit_message. When the window changes size, the page
 * is drawn again with what was typed so far. Without full-screen mode, an input without echo is
 * read with the terminal's echo off, and Ctrl-B drops the rest of its line. */
int grab_string_generic(char* buffer, int size, int echo, const char* defaultAnswer);
int grab_string(char* buffer, int size, const char* defaultAnswer);
int grab_pw_string(char* buffer, int size, const char* defaultAnswer); /* without echo */

int enableScreenBack(void);  /* disableCtrlB := 0; returns 0 */
int disableScreenBack(void); /* disableCtrlB := 1 for the next input; returns 0 */
/* Reads up to four characters: empty (or Ctrl-B) gives defaultValue, "y"/"Y"... 1, else 0. */
int w_ask_yes_no(int defaultValue);

#ifdef __cplusplus
}
#endif

#endif
