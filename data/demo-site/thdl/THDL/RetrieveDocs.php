<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>THDL 文件</title></head>
<body><h1>文件列表</h1><p>The documents of a tag are not part of the demo.</p>
<p><a href="http://127.0.0.1:8765/thdl/">THDL</a></p></body></html>
