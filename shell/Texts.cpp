// This file is written in UTF-8; the build stores its strings in code page 932.
#include "shell/Texts.h"

const char WindowErrorText[] = "ウィンドウが作成できません";
const char WindowErrorCaption[] = "初期化エラー";
const char PasswordErrorText[] = "パスワードを確認できません";
const char PasswordErrorCaption[] = "設定値取得エラー";
const char MprMissingText[] = "MPR.DLLが見つかりません";
const char MprMissingCaption[] = "LUMORA";

const char PasswordLibraryName[] = "PASSWORD.CPL";
const char MprLibraryName[] = "MPR.DLL";
