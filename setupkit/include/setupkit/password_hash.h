/* The stored form of a password: the base64 text of its unsalted SHA-1 digest, 28 characters
 * without a scheme prefix (a directory reads it as the "{SHA}" scheme's value). C header. */
#ifndef VQ_SETUPKIT_PASSWORD_HASH_H
#define VQ_SETUPKIT_PASSWORD_HASH_H

#ifdef __cplusplus
extern "C" {
#endif

/* A new heap string (freed with free) holding the stored form; null for a null or empty
 * password. */
char* sha1_pw_enc(const char* password);

/* 0 when `password` matches the stored form `stored`, else non-zero (also for a null or empty
 * password and a stored text that is not the base64 of 20 bytes). The digests are compared in
 * constant time. */
int sha1_pw_cmp(const char* password, const char* stored);

#ifdef __cplusplus
}
#endif

#endif
