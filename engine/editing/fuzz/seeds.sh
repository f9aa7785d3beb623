#!/usr/bin/env bash
# Writes stored speed ramps, value ramps and transitions as seeds into $1.
set -euo pipefail
out=$1
printf '%s' '{"Version":2,"Properties":{"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":0.5},"NormedPosition1":{"Double":0.5},"Speed1":{"Double":2}}},"SpeedMultiplier":{"Double":1},"LowTemplateWindowNodeIndex":{"Int32":0},"HighTemplateWindowNodeIndex":{"Int32":1}}}' >"$out/ramp.json"
printf '%s' '{"Version":1,"EnumIndexMap":{"1025":{"EnumIndexMap":{"1":{"Double":1},"2":{"Double":3},"3":{"Double":0.2},"4":{"Double":0.5}}},"1026":{"Double":1.5}}}' >"$out/old_ramp.json"
printf '%s' '{"Version":1,"Properties":{"RampMap":{"Properties":{"Key0":{"Double":0},"Value0":{"Double":1},"Key1":{"Double":1},"Value1":{"Double":0}}}}}' >"$out/values.json"
printf '%s' '{"Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryTransition","Version":2,"Properties":{"DurationSeconds":{"Double":1.5}}},"NormalizedSplitPoint":{"Double":0.3}}}' >"$out/split.json"
printf '%s' '{"Version":0,"EnumIndexMap":{"1":{"ClassName":"SXMediaPlayerPlayListEntryTransition","Version":0,"EnumIndexMap":{"1025":{"Double":0.9},"1026":{"Double":0.3}}},"1025":{"Double":0.4}}}' >"$out/old_split.json"
printf '%s' '{"Version":2,"Properties":{"RampVector":{"Properties":{"NormedPosition0":{"Double":0},"Speed0":{"Double":1},"NormedPosition1":{"Double":0.5},"Speed1":{"Double":2}}},"SpeedMultiplier":{"Double":1},"LowTemplateWindowNodeIndex":{"Int32":5},"HighTemplateWindowNodeIndex":{"Int32":1}}}' >"$out/bad_window.json"
