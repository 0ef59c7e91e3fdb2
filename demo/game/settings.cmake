# Writes OUT: the JSON object of IN with "module_public_key" set to the PEM text of KEY.
file(READ ${IN} settings)
file(READ ${KEY} key)
string(REPLACE "\\" "\\\\" key "${key}")
string(REPLACE "\"" "\\\"" key "${key}")
string(REPLACE "\n" "\\n" key "${key}")
string(JSON settings SET "${settings}" module_public_key "\"${key}\"")
file(WRITE ${OUT} "${settings}\n")
