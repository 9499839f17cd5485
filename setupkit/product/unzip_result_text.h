// The error text that product extraction makes of an extractor exit status (empty for 0 and 1).
#pragma once

const char* unzipResultText(int result);
