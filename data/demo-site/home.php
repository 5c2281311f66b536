<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Facebook | Home</title>
<style>body{font-family:sans-serif;margin:0;background:#eceff5}#bar{background:#3b5998;color:#fff;padding:6px 12px}
#bar a{color:#fff;text-decoration:none;margin-right:16px}.page{background:#fff;margin:12px;padding:12px;border:1px solid #ccc}
.friend{display:inline-block;width:130px;vertical-align:top;margin:6px;font-size:12px}.friend .photo{width:100px;height:100px}
td{font-size:12px}</style></head>
<body><div id="bar"><div class="fb_menu_title"><a href="http://127.0.0.1:8765/profile.php?id=1001&amp;ref=profile">Profile</a></div>
<a href="http://127.0.0.1:8765/home.php">Home</a> <a href="http://127.0.0.1:8765/friends/?id=1001">Friends</a> <a href="http://127.0.0.1:8765/thdl/">Library</a></div>
<div class="page"><h2>Welcome, 林雅婷</h2>
<div class="status"><a href="http://127.0.0.1:8765/profile.php?id=1001" class="home_status_editor_photo"><img src="http://127.0.0.1:8765/pics/1001.png" alt="林雅婷" width="50" height="50"></a>
<span>What are you doing right now?</span></div>
<p>News feed: your friends updated their profiles.</p>
<p><a href="http://127.0.0.1:8765/thdl/">Taiwan history digital library (demo)</a></p>
</div></body></html>
