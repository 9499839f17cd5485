#!/bin/sh
# The sample suites the installer's tests run setup on, made once per ctest run (the preparation
# installer_suites) with the interpreter and the programs its environment names (VQ_PYTHON,
# VQ_PROGRAM_SETUP, VQ_PROGRAM_UNINSTALL):
#   <folder>/suite           the sample suite with the built setup linked in
#   <folder>/full/suite      the same with uninstall in base's archive, and a start program there
#                            that also leaves its line in the trace
#   <folder>/full/reference  what Debian's unzip makes of full/suite's archives
# A test that changes a suite copies it first.
#   prepare_suites.sh <make_sample_suite.py> <folder>
set -eu
generator=$1
folder=$2
"$VQ_PYTHON" "$generator" "$folder/suite" --setup "$VQ_PROGRAM_SETUP"
full=$folder/full
"$VQ_PYTHON" "$generator" "$full/suite" --setup "$VQ_PROGRAM_SETUP" \
  --uninstall "$VQ_PROGRAM_UNINSTALL"
mkdir -p "$full/start"
cat >"$full/start/startconsole" <<'SCRIPT'
#!/bin/sh
[ -n "$TRACE_DIR" ] && echo "startconsole $*" >>"$TRACE_DIR/trace"
[ -n "$TRACE_DIR" ] && echo "cwd $(pwd)" >>"$TRACE_DIR/trace"
exit 0
SCRIPT
chmod 755 "$full/start/startconsole"
(cd "$full/start" && zip -q "$full/suite/base/base.zip" startconsole)
for archive in base/base.zip admin/admcore.zip admin/admdocs.zip admin/admhidden.zip; do
  unzip -o -qq "$full/suite/$archive" -d "$full/reference"
done
